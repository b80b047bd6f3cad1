// The tool's system-inventory page, always written whole; it has no validity rule.
#pragma once

#include "cnamespacerecord.h"

class CRIZeredSystemInventoryNS : public CNamespaceRecord<CRIZeredSystemInventoryNS>
{
public:
    CRIZeredSystemInventoryNS();
    CRIZeredSystemInventoryNS(const CRIZeredSystemInventoryNS& other);
    ~CRIZeredSystemInventoryNS() override;
};
