// The appliance's request page in the OS-settings namespace (firmware and driver
// baseline settings). Its members are checked where the request is copied.
#pragma once

#include "cnamespacerecord.h"

class COperatingSystemSettingsNS : public CNamespaceRecord<COperatingSystemSettingsNS>
{
public:
    COperatingSystemSettingsNS();
    COperatingSystemSettingsNS(const COperatingSystemSettingsNS& other);
    ~COperatingSystemSettingsNS() override;
};
