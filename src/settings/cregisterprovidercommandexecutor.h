// Registers Krt anew as the management processor's REST provider: a step of
// the graphs that finish or repair a deployment. A failed registration throws
// through to the graph's caller.
#pragma once

#include "ccommandexecutor.h"

class CRISAdapter;

class CRegisterProviderCommandExecutor : public CCommandExecutor
{
public:
    CRegisterProviderCommandExecutor(bool serviceFlag, bool quietFlag, CRISAdapter& adapter, CRISInterface& iface);
    ~CRegisterProviderCommandExecutor() override;

    // The forced registration's result (0); throws std::runtime_error when
    // it fails.
    int execute() override;
    bool isCommandAllowed() override;

private:
    CRISAdapter* mp_adapter; // not owned
    CRISInterface* mp_iface; // not owned
};
