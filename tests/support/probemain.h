// What the e2e probes share: their start-up as the program does it, the
// steps of their command line run in order, and what they print. A step's
// line is one compact JSON object with its label, flushed at once so that a
// probe killed later still leaves it; a usage refusal exits 2 with its reason
// on stderr.
#pragma once

#include "probeoptions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FakeClock;

namespace probe {

// The program's folder in the stand-in host.
inline const QString kInstallDir = QStringLiteral("/opt/krt/bin");

void print(const QString& label, QJsonObject object);
// One line of plain text, flushed.
void say(const QString& line);
int usage(const char* probeName, const char* why);

// The program's settings "krt", SETUP, and the system crypto library; false,
// after the refusal, when the library is missing.
bool startUp(const char* probeName, const std::function<void()>& setUp = {});

// The clock's waits since the last call (none without a clock).
QJsonArray takeSleeps(FakeClock* clock);

// /bin/sh -c LINE: its merged output and exit status.
QJsonObject shell(const QString& line);

// A probe's objects for one run, and its steps on them.
class Steps
{
public:
    virtual ~Steps() = default;
    virtual void step(const QString& name, const QStringList& args) = 0;
};

struct StepProbe
{
    const char* name;
    const char* usage;
    ProbeOptions options;
    // The words a step takes after its name (the words from AT on follow
    // it), -1 for an unknown step.
    std::function<int(const QString& step, const QStringList& args, int at)> arguments;
    // After the settings, before the crypto library.
    std::function<void()> setUp;
    std::function<std::unique_ptr<Steps>()> make;
};

// A step's argument count from a table.
std::function<int(const QString&, const QStringList&, int)> counts(const QMap<QString, int>& table);

// Parses the options, starts up and runs the steps in order; what a step
// lets out is printed as its line's "exception". The first unknown step or
// missing argument ends the run as a usage refusal.
int runSteps(const StepProbe& probe);

} // namespace probe
