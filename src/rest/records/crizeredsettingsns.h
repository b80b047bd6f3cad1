// The tool's Settings page: the update request, its options and its outcome.
#pragma once

#include "cnamespacerecord.h"

class CRIZeredSettingsNS : public CNamespaceRecord<CRIZeredSettingsNS>
{
public:
    CRIZeredSettingsNS();
    CRIZeredSettingsNS(const CRIZeredSettingsNS& other);
    ~CRIZeredSettingsNS() override;

    // Baselines, request status, operation mode, reboot options and the
    // reboot flag; every check runs and logs, whatever the ones before it
    // found.
    bool isValid() const;
    // The request states the page accepts as "RequestStatus" (compared
    // without regard to case).
    static const QStringList& requestStates();

private:
    bool rebootOptionsValid() const;
};
