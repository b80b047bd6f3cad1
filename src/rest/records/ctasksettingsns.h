// The tool's task-settings page, a copy of the appliance's task list.
#pragma once

#include "cnamespacerecord.h"

class CTaskSettingsNS : public CNamespaceRecord<CTaskSettingsNS>
{
public:
    CTaskSettingsNS();
    CTaskSettingsNS(const CTaskSettingsNS& other);
    ~CTaskSettingsNS() override;

    // Every record passes; nothing is read or logged.
    bool isValid() const;
};
