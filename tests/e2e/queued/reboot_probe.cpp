// The reboot executor as the executor graphs hold it, for the end-to-end
// tests inside devhost/enter: one executor on one adapter holding the
// scenario's credentials, its flags from the words given, run once. It
// prints what the executor printed, then "result=N" (or "thrown=TEXT"), and
// copies its log file to $REBOOT_PROBE_LOG when that is set.
//
//   reboot_probe [service] [quiet] [ask] [queued]
#include "crebootcommandexecutor.h"
#include "probescenario.h"

#include <QStringList>

#include <cstdio>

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
    probe::ScenarioRun run("REBOOT_PROBE_LOG");
    {
        CRebootCommandExecutor executor(words.contains("service"), words.contains("quiet"), run.risInterface(),
                                        words.contains("ask"), words.contains("queued"));
        probe::ScenarioRun::guarded([&] { probe::say(QStringLiteral("result=%1").arg(executor.execute())); });
        run.copyLog();
    }
    return 0;
}
