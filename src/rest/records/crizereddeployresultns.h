// The tool's deploy-results record: the outcome of a deploy run as the
// install-details report gives it. It has no validity rule.
#pragma once

#include "cnamespacerecord.h"

class CRIZeredDeployResultNS : public CNamespaceRecord<CRIZeredDeployResultNS>
{
public:
    CRIZeredDeployResultNS();
    CRIZeredDeployResultNS(const CRIZeredDeployResultNS& other);
    ~CRIZeredDeployResultNS() override;
};
