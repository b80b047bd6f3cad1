/*
 * Forwards construction to the shared base; no register helper is declared here.
 */
#include "cvsktaskqueuens.h"

CVSKTaskQueueNS::CVSKTaskQueueNS() : CNamespaceRecord(QStringLiteral("CVSKTaskQueueNS")) {}

CVSKTaskQueueNS::CVSKTaskQueueNS(const CVSKTaskQueueNS& other) : CNamespaceRecord(other) {}

CVSKTaskQueueNS::~CVSKTaskQueueNS() = default;
