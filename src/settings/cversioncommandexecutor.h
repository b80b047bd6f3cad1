// The VERSION command: the product's version, alone (the short form) or
// after the product's notice line as "Krt version ...".
#pragma once

#include "ccommandexecutor.h"

class CVersionCommandExecutor : public CCommandExecutor
{
public:
    CVersionCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, bool shortForm);
    ~CVersionCommandExecutor() override;

    // Always 0.
    int execute() override;
    bool isCommandAllowed() override;

private:
    bool m_shortForm;
};
