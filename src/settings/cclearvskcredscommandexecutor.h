// The CLEARVSKCREDS command: deletes the stored management-processor
// credentials (the database record, then the key file), unless a staging,
// an installation or an activation is under way.
#pragma once

#include "ccommandexecutor.h"

class CRISAdapter;

class CClearVSKCredsCommandExecutor : public CCommandExecutor
{
public:
    CClearVSKCredsCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, CRISAdapter& adapter);
    ~CClearVSKCredsCommandExecutor() override;

    // 0 removed; 1 refused or failed.
    int execute() override;
    // False (after the refusal text) while the request is "Staging",
    // "Installing" or "Activating", in any case.
    bool isCommandAllowed() override;

private:
    CRISAdapter* mp_adapter; // not owned
};
