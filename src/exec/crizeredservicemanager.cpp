/*
 * Defines the destructor here, giving the interface's vtable one home.
 */
#include "crizeredservicemanager.h"

CRIZeredServiceManager::~CRIZeredServiceManager() = default;
