// One Krt process's REST adapter inside the stand-in host, for the e2e tests
// of the external tool's transport, its sessions and virtual media. The
// adapter's installation directory is /opt/krt/bin (made here). Each step
// prints one JSON line with its LABEL; the log records (debug on) are read
// back with the "log" step.
//
//   rest_probe STEP...
//     creds USER PASSWORD               setVskCredentials
//     clock fake|real SHELL-LINE        a virtual clock: waits are recorded,
//                                       not slept, and the line (unless empty)
//                                       runs at each wait; or the process's own
//     zkrest LABEL COMMAND ARG 0|1      runZKREST (1: binary file)
//     session LABEL                     zkrestPostSessions
//     delete LABEL                      deleteSession
//     mount LABEL URL TYPE              mountISOViaVSK
//     eject LABEL TYPE                  disMountISO
//     mounted LABEL TYPE                isMediaMounted
//     sh LABEL SHELL-LINE               /bin/sh -c, its output
//     log LABEL                         the records written since the last "log"
//
// Each step's line carries "ms", the real time it took, and the virtual
// clock's waits since the step before ("waits"), each with whether another
// process could have taken the REST lock during it ("lockFree").
#include "crisadapter.h"

#include "fakeclock.h"
#include "global.h"
#include "probelog.h"
#include "probemain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct Wait
{
    int ms;
    bool lockFree;
};

bool restLockFree()
{
    const int fd = ::open("/tmp/vskrest.lock", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

using probe::shell;

class Probe
{
public:
    Probe() : m_log(true)
    {
        QDir().mkpath(probe::kInstallDir);
        m_adapter = std::make_unique<CRISAdapter>(probe::kInstallDir, false, true);
    }

    // Runs the step at ARGS[at] and moves AT past it; false for an unknown one.
    bool step(const QStringList& args, int& at)
    {
        const QString word = args.value(at++);
        if (word == QLatin1String("creds")) {
            m_adapter->setVskCredentials(args.value(at), args.value(at + 1));
            at += 2;
            return true;
        }
        if (word == QLatin1String("clock")) {
            setClock(args.value(at), args.value(at + 1));
            at += 2;
            return true;
        }
        const QString label = args.value(at++);
        QElapsedTimer took;
        took.start();
        QJsonObject out = run(word, args, at);
        out.insert(QStringLiteral("ms"), took.elapsed());
        print(label, out);
        return !out.contains(QStringLiteral("unknown"));
    }

private:
    void setClock(const QString& kind, const QString& onWait)
    {
        m_clock.reset();
        if (kind != QLatin1String("fake"))
            return;
        m_clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
        m_clock->onSleep = [this, onWait](int ms) {
            m_waits.append({ms, restLockFree()});
            if (!onWait.isEmpty())
                shell(onWait);
        };
    }

    QJsonObject run(const QString& word, const QStringList& args, int& at)
    {
        if (word == QLatin1String("zkrest")) {
            QByteArray output;
            const int result = m_adapter->runZKREST(args.value(at), args.value(at + 1), output,
                                                    args.value(at + 2) == QLatin1String("1"));
            at += 3;
            return {{"result", result}, {"output", QString::fromUtf8(output)}};
        }
        if (word == QLatin1String("session"))
            return {{"failed", m_adapter->zkrestPostSessions()}};
        if (word == QLatin1String("delete"))
            return {{"result", m_adapter->deleteSession()}};
        if (word == QLatin1String("mount")) {
            const int result = m_adapter->mountISOViaVSK(args.value(at), args.value(at + 1));
            at += 2;
            return {{"result", result}};
        }
        if (word == QLatin1String("eject"))
            return {{"result", m_adapter->disMountISO(args.value(at++))}};
        if (word == QLatin1String("mounted"))
            return {{"mounted", m_adapter->isMediaMounted(args.value(at++))}};
        if (word == QLatin1String("sh"))
            return shell(args.value(at++));
        if (word == QLatin1String("log"))
            return {{"records", m_log.newRecords()}};
        return {{"unknown", word}};
    }

    void print(const QString& label, QJsonObject object)
    {
        QJsonArray waits;
        for (const Wait& w : m_waits)
            waits.append(QJsonObject{{"ms", w.ms}, {"lockFree", w.lockFree}});
        m_waits.clear();
        object.insert(QStringLiteral("waits"), waits);
        probe::print(label, object);
    }

    ProbeLog m_log;
    std::unique_ptr<CRISAdapter> m_adapter;
    std::unique_ptr<FakeClock> m_clock;
    QList<Wait> m_waits;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Probe probe;
    for (int at = 0; at < args.size();) {
        if (!probe.step(args, at))
            return 2;
    }
    return 0;
}
