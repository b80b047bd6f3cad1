/*
 * Anchors the interface's virtual destructor, defaulted, in one source file.
 */
#include "csecurityutility.h"

CSecurityUtility::~CSecurityUtility() = default;
