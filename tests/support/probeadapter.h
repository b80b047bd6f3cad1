// The options of the e2e probes that make a command's REST adapter as a
// command run does: the offline environment, the management processor's
// account, and the executable's folder as the adapter knows it (its
// ../schemas holds the registration files; by default the probe's own).
#pragma once

#include "crisadapter.h"
#include "probeoptions.h"

#include <QCoreApplication>
#include <QString>

struct ProbeAdapterOptions
{
    bool offline = false;
    QString user;
    QString password;
    QString install;

    // --offline, --user U, --password P, --install DIR, to which a probe
    // adds its own.
    ProbeOptions parser()
    {
        return ProbeOptions()
            .flag("--offline", offline)
            .value("--user", user)
            .value("--password", password)
            .value("--install", install);
    }

    QString installDir() const { return install.isEmpty() ? QCoreApplication::applicationDirPath() : install; }

    // The account to ADAPTER, when one was given.
    void useAccount(CRISAdapter& adapter) const
    {
        if (!user.isEmpty())
            adapter.setVskCredentials(user, password);
    }
};
