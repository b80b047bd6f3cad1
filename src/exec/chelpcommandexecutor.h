// CHelpCommandExecutor: HELP and ?. Shows the product banner, then the help
// text installed beside the program, unchanged and on the console only.
#pragma once

#include "ccommandexecutor.h"

class CHelpCommandExecutor : public CCommandExecutor
{
public:
    CHelpCommandExecutor(bool service, bool silence, CRISInterface& risInterface);

    // 0 when the help text was read, else 1.
    int execute() override;
    bool isCommandAllowed() override;
};
