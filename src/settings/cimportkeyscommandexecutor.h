// The IMPORTKEYS command: imports the package-signing public keys of a
// directory (the last non-empty parameter value) into rpm's key ring, unless
// an installation is under way.
#pragma once

#include "ccommandexecutor.h"

#include <QSharedPointer>
#include <QString>

class CSecurityUtilityLinux;

class CImportKeysCommandExecutor : public CCommandExecutor
{
public:
    CImportKeysCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                               QSharedPointer<CSecurityUtilityLinux> security,
                               QList<QSharedPointer<CHIntent>> parameters);
    ~CImportKeysCommandExecutor() override;

    // The import's result (0 success); 1 refused.
    int execute() override;
    // Takes the directory from the parameters (false without a non-empty
    // value) and refuses during "Installing" (any case) with its own text.
    bool isCommandAllowed() override;

    const QString& keysPath() const { return m_keysPath; }

private:
    CRISInterface* mp_iface; // not owned
    QList<QSharedPointer<CHIntent>> m_parameters;
    QSharedPointer<CSecurityUtilityLinux> mp_security;
    QString m_keysPath;
};
