// The reboot executor as the executor graphs hold it, for the end-to-end
// tests inside devhost/enter: one executor on one adapter holding the
// scenario's credentials, its flags from the words given, run once. It
// prints what the executor printed, then "result=N" (or "thrown=TEXT"), and
// copies its log file to $REBOOT_PROBE_LOG when that is set.
//
//   reboot_probe [service] [quiet] [ask] [queued]
#include "crebootcommandexecutor.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "logcapture.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace {

const char* const kUser = "krtadmin";
const char* const kPassword = "Krt-Sim-Pass1";

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    for (const QString& word : words) {
        if (!QStringList({"service", "quiet", "ask", "queued"}).contains(word)) {
            std::fprintf(stderr, "reboot_probe: unknown word %s\n", word.toUtf8().constData());
            return 2;
        }
    }
    const QString logCopy = QString::fromLocal8Bit(qgetenv("REBOOT_PROBE_LOG"));
    {
        LogCapture capture;
        CRISAdapter adapter(QStringLiteral("/opt/krt/bin"), false, true);
        adapter.setVskCredentials(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        CRISInterface iface(adapter, false);
        CRebootCommandExecutor executor(words.contains("service"), words.contains("quiet"), iface,
                                        words.contains("ask"), words.contains("queued"));
        try {
            say(QStringLiteral("result=%1").arg(executor.execute()));
        } catch (const std::runtime_error& error) {
            say(QStringLiteral("thrown=%1").arg(QString::fromUtf8(error.what())));
        }
        QFile copy(logCopy);
        if (!logCopy.isEmpty() && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(capture.text().toUtf8());
    }
    return 0;
}
