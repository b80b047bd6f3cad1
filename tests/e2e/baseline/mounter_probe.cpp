// The ISO and floppy mounter as the baseline commands use it, for the e2e
// tests inside devhost/enter: one mounter on one adapter holding the
// scenario's credentials, steps run in order, one line each; last the log
// records, one a line ("record: TYPE MESSAGE").
//
//   mounter_probe STEP...
//     mount URI TYPE     mountISO(URI, path, false, TYPE): "mount=RC path=PATH waits=MS,..."
//     dismount TYPE      disMount(false, TYPE): "dismount=RC"
//     floppy FILTER      findFloppyMountedPath(path, {FILTER}): "floppy=RC path=PATH"
//     usb                getFloppyDevicePath(): "usb=TEXT"
//     sh LINE            runs the shell line (what the host shows meanwhile)
#include "cisomounter.h"
#include "crisadapter.h"
#include "global.h"
#include "logrecords.h"
#include "probescenario.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using probe::say;

// The system's clock, with the waits it was asked for written down.
class RecordingClock : public CGlobal::Clock
{
public:
    RecordingClock() : m_system(CGlobal::clock()) { CGlobal::setClock(this); }
    ~RecordingClock() override { CGlobal::setClock(nullptr); }
    qint64 steadyMs() override { return m_system.steadyMs(); }
    QDateTime now() override { return m_system.now(); }
    void sleep(int ms) override
    {
        m_waits.append(QString::number(ms));
        m_system.sleep(ms);
    }
    QString takeWaits()
    {
        const QString waits = m_waits.join(QLatin1Char(','));
        m_waits.clear();
        return waits;
    }

private:
    CGlobal::Clock& m_system;
    QStringList m_waits;
};

// The number of arguments of a step, -1 for an unknown one.
int argumentsOf(const char* step)
{
    if (std::strcmp(step, "mount") == 0)
        return 2;
    if (std::strcmp(step, "dismount") == 0 || std::strcmp(step, "floppy") == 0 || std::strcmp(step, "sh") == 0)
        return 1;
    if (std::strcmp(step, "usb") == 0)
        return 0;
    return -1;
}

void run(CISOMounter& mounter, RecordingClock& clock, const char* step, char** a)
{
    QString path = QStringLiteral("untouched");
    if (std::strcmp(step, "mount") == 0) {
        const int rc = mounter.mountISO(QString::fromUtf8(a[0]), path, false, QString::fromUtf8(a[1]));
        say(QStringLiteral("mount=%1 path=%2 waits=%3").arg(rc).arg(path, clock.takeWaits()));
    } else if (std::strcmp(step, "dismount") == 0) {
        say(QStringLiteral("dismount=%1").arg(mounter.disMount(false, QString::fromUtf8(a[0]))));
    } else if (std::strcmp(step, "floppy") == 0) {
        const int rc = CISOMounter::findFloppyMountedPath(path, {QString::fromUtf8(a[0])});
        say(QStringLiteral("floppy=%1 path=%2").arg(rc).arg(path));
    } else if (std::strcmp(step, "usb") == 0) {
        say(QStringLiteral("usb=%1").arg(CISOMounter::getFloppyDevicePath()));
    } else if (std::system(a[0]) != 0) {
        say(QStringLiteral("sh failed: %1").arg(QString::fromUtf8(a[0])));
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i += 1 + argumentsOf(argv[i])) {
        if (argumentsOf(argv[i]) < 0 || i + argumentsOf(argv[i]) >= argc) {
            std::fprintf(stderr, "mounter_probe: bad step %s\n", argv[i]);
            return 2;
        }
    }
    QStringList records;
    {
        LogRecordCapture log;
        RecordingClock clock;
        CRISAdapter adapter(probe::kInstallDir, false, true);
        probe::useScenarioAccount(adapter);
        CISOMounter mounter(adapter);
        for (int i = 1; i < argc; i += 1 + argumentsOf(argv[i]))
            run(mounter, clock, argv[i], argv + i + 1);
        for (const LogRecord& record : log.records())
            records.append(record.type + QLatin1Char(' ') + record.message);
    }
    for (const QString& record : records)
        say(QStringLiteral("record: ") + record);
    return 0;
}
