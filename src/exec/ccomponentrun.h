// CComponentRun: the component Krt runs at this moment, kept in a file of
// root's in the engine directory while it runs. A Krt process killed during
// an installation leaves its component running on its own; the next walk
// finds the record and waits for that process before it empties the
// staging folder or starts another component, and the commands that empty
// or fill the staging folder outside a walk refuse while it runs.
#pragma once

#include <QString>
#include <QtGlobal>

class CComponentRun
{
public:
    // The child PID runs COMPONENT: recorded with the process's start time
    // (a failure is logged; the installation goes on).
    static void started(qint64 pid, const QString& component);
    // The component ended: its record goes.
    static void ended();
    // The component an earlier Krt process started, while it still runs:
    // true with its pid and name. The record of one that ended goes.
    static bool earlier(qint64& pid, QString& component);
    // Waits, at most limitMs on the process clock and cut short by a stop
    // request, for the recorded component's end: true when it ended (its
    // record then goes), false when it still runs.
    static bool waitForEarlier(qint64 limitMs);
    // The line that refuses to empty or fill the staging folder while the
    // component an earlier Krt process started still runs from it, naming
    // it and its pid; empty when none runs.
    static QString stagingRefusal();

    static QString path();
};
