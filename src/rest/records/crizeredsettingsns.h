// The tool's Settings page: the update request, its options and its outcome.
#pragma once

#include "cnamespacerecord.h"
#include "recordchecks.h"

class CRIZeredSettingsNS : public CNamespaceRecord<CRIZeredSettingsNS>
{
public:
    CRIZeredSettingsNS();
    CRIZeredSettingsNS(const CRIZeredSettingsNS& other);
    ~CRIZeredSettingsNS() override;

    // Baselines, request status, operation mode, reboot options and the
    // reboot flag; every check runs and logs, whatever the ones before it
    // found. A REFUSAL gets the first check that failed.
    bool isValid(recordchecks::Refusal* refusal = nullptr) const;
    // The request states the page accepts as "RequestStatus" (compared
    // without regard to case).
    static const QStringList& requestStates();

private:
    bool rebootOptionsValid(recordchecks::Refusal* refusal) const;
};
