// The ISSELFUPDATE command: the root's "IsSelfUpdate" flag as "yes" or "no".
// The answer is the printed word; the result is always 1.
#pragma once

#include "ccommandexecutor.h"

class CIsSelfUpdateCommandExecutor : public CCommandExecutor
{
public:
    CIsSelfUpdateCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface);
    ~CIsSelfUpdateCommandExecutor() override;

    // 1 after the answer; a flag that cannot be read throws (nothing printed).
    int execute() override;
    bool isCommandAllowed() override;

private:
    CRISInterface* mp_iface; // not owned
};
