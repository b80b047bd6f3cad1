/*
 * Builds the record under its class name, and a static register helper is given the same name for
 * the class during static initialisation.
 */
#include "crizereddeployresultns.h"

#include "cregisterhelper.h"

CRIZeredDeployResultNS::CRIZeredDeployResultNS() : CNamespaceRecord(QStringLiteral("CRIZeredDeployResultNS")) {}

CRIZeredDeployResultNS::CRIZeredDeployResultNS(const CRIZeredDeployResultNS& other) : CNamespaceRecord(other) {}

CRIZeredDeployResultNS::~CRIZeredDeployResultNS() = default;

static CRegisterHelper<CRIZeredDeployResultNS> _member_CRIZeredDeployResultNS(QStringLiteral("CRIZeredDeployResultNS"));
