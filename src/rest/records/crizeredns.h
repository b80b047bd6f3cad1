// The root page of the tool's namespace.
#pragma once

#include "cnamespacerecord.h"
#include "recordchecks.h"

class CRIZeredNS : public CNamespaceRecord<CRIZeredNS>
{
public:
    CRIZeredNS();
    CRIZeredNS(const CRIZeredNS& other);
    ~CRIZeredNS() override;

    // Polling interval, staging directory, mode and operation requestor;
    // every check runs and logs, whatever the ones before it found. A
    // REFUSAL gets the first check that failed.
    bool isValid(recordchecks::Refusal* refusal = nullptr) const;
};
