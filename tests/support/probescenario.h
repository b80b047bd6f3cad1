// One command run of an e2e probe as the installed program makes it: the
// REST adapter of /opt/krt/bin on the stand-in host's vsksim, holding the
// scenario's account, and the namespace cache on it; the log captured, and
// copied on request to the file an environment variable names. What a run
// throws is printed as "thrown=TEXT".
#pragma once

#include "crisadapter.h"
#include "crisinterface.h"
#include "logcapture.h"
#include "probemain.h"

#include <QFile>
#include <QString>

#include <functional>
#include <stdexcept>

namespace probe {

// The account of devhost/scenarios/krt.json, given to ADAPTER.
inline CRISAdapter& useScenarioAccount(CRISAdapter& adapter)
{
    adapter.setVskCredentials(QStringLiteral("krtadmin"), QStringLiteral("Krt-Sim-Pass1"));
    return adapter;
}

class ScenarioRun
{
public:
    explicit ScenarioRun(const char* logCopyVariable)
        : m_logCopy(QString::fromLocal8Bit(qgetenv(logCopyVariable)))
        , m_adapter(kInstallDir, false, true)
        , m_risInterface(useScenarioAccount(m_adapter), false)
    {}

    CRISAdapter& adapter() { return m_adapter; }
    CRISInterface& risInterface() { return m_risInterface; }

    static void guarded(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const std::runtime_error& error) {
            say(QStringLiteral("thrown=%1").arg(QString::fromUtf8(error.what())));
        }
    }

    // The log so far, to the file named when one is.
    void copyLog() const
    {
        QFile copy(m_logCopy);
        if (!m_logCopy.isEmpty() && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(m_capture.text().toUtf8());
    }

private:
    const QString m_logCopy;
    LogCapture m_capture;
    CRISAdapter m_adapter;
    CRISInterface m_risInterface;
};

} // namespace probe
