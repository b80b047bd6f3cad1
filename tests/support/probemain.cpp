/*
 * Runs a probe's command line: runSteps() parses the options, starts the globals up, makes the
 * probe's objects and hands them the steps in order. A step that throws a std::exception gets a
 * line with its text, and the next one still runs. Refused options, a failed start-up or a refused
 * step give status 2, else it is 0.
 */
#include "probemain.h"

#include "fakeclock.h"
#include "global.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>

#include <cstdio>
#include <exception>

namespace probe {

namespace {
constexpr int kShellStepMs = 60000;
}

void print(const QString& label, QJsonObject object)
{
    object.insert(QStringLiteral("label"), label);
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int usage(const char* probeName, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", probeName, why);
    return 2;
}

bool startUp(const char* probeName, const std::function<void()>& setUp)
{
    CGlobal::setAppSettings(QStringLiteral("krt"));
    if (setUp)
        setUp();
    if (CGlobal::setupCryptoLibraryFunctions() == 0)
        return true;
    usage(probeName, "no crypto library");
    return false;
}

QJsonArray takeSleeps(FakeClock* clock)
{
    QJsonArray waits;
    if (clock) {
        for (int ms : clock->sleeps)
            waits.append(ms);
        // Emptied so that the next call returns only later waits.
        clock->sleeps.clear();
    }
    return waits;
}

QJsonObject shell(const QString& line)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    // A step's shell line is short; one that hangs ends the step, not the test's time.
    if (!process.waitForFinished(kShellStepMs)) {
        // The second wait lets the killed shell end before its output so far is read; status -1
        // marks that no exit code was taken.
        process.kill();
        process.waitForFinished(kShellStepMs);
        return {{"output", QString::fromUtf8(process.readAll())}, {"status", -1}, {"timedOut", true}};
    }
    return {{"output", QString::fromUtf8(process.readAll())}, {"status", process.exitCode()}};
}

std::function<int(const QString&, const QStringList&, int)> counts(const QMap<QString, int>& table)
{
    // The function holds its own copy of the table, so it may outlive the caller's map; a step not
    // in it gives -1, which runEach() refuses.
    return [table](const QString& step, const QStringList&, int) { return table.value(step, -1); };
}

namespace {

int runEach(const StepProbe& probe, Steps& steps, const QStringList& args, int at)
{
    while (at < args.size()) {
        const QString name = args.value(at++);
        const int count = probe.arguments(name, args, at);
        // AT is already past the name: with 5 words, AT 4 and a count of 2, 6 > 5 refuses the
        // step. Earlier steps have run by then.
        if (count < 0 || at + count > args.size())
            return usage(probe.name, "unknown step or missing argument");
        const QStringList stepArgs = args.mid(at, count);
        at += count;
        try {
            steps.step(name, stepArgs);
        } catch (const std::exception& e) {
            // What leaves the objects uncaught, as a command would see it.
            print(name, {{"exception", QString::fromUtf8(e.what())}});
        }
    }
    return 0;
}

} // namespace

int runSteps(const StepProbe& probe)
{
    const QStringList args = QCoreApplication::arguments();
    int at = 1;
    if (!probe.options.parse(args, at))
        return usage(probe.name, probe.usage);
    if (!startUp(probe.name, probe.setUp))
        return 2;
    int status = 0;
    {
        // The block destroys the probe's objects before cleanUp() runs, also after a refused step.
        const std::unique_ptr<Steps> steps = probe.make();
        status = runEach(probe, *steps, args, at);
    }
    CGlobal::cleanUp();
    return status;
}

} // namespace probe
