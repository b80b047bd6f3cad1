// The appliance's task-settings page below the OS-settings namespace (named
// "kmbtasksettings", found at .../zkserversettings/tasksettings/).
#pragma once

#include "cnamespacerecord.h"

class CKMBTaskSettingsNS : public CNamespaceRecord<CKMBTaskSettingsNS>
{
public:
    CKMBTaskSettingsNS();
    CKMBTaskSettingsNS(const CKMBTaskSettingsNS& other);
    ~CKMBTaskSettingsNS() override;

    // A task list whose every item holds its properties, a baseline type and,
    // for bios and storage tasks, a program name and an order, and a task
    // state of the exact words the appliance uses. An empty list passes.
    bool isValid() const;

private:
    static bool itemValid(const CHIntent& item);
};
