// CToolRun: the deploy's record of the update-manager tool run it started.
// The tool outlives a deploy that is killed while it runs; deploy-finish then
// waits for the process recorded here and reads its report. The root's
// ZKBXMPID holds the process id; a file in the engine folder holds the
// process's start (the boot and the start time), so that a process that got
// the same id later, or after a reboot, is not taken for the tool.
#pragma once

#include <QString>

class CRISInterface;

class CToolRun
{
public:
    // Records the tool started as PID: ZKBXMPID and the start record.
    static void recordStart(CRISInterface& risInterface, qint64 pid);
    // ZKBXMPID 0 and no start record.
    static void clear(CRISInterface& risInterface);
    // PID names a live process (a zombie is gone) and, when the start record
    // names PID, the very process that was recorded.
    static bool isRunning(qint64 pid);

    // The start of the live process PID as "<boot id> <start time in clock
    // ticks>"; empty when there is none (or it is a zombie).
    static QString startOf(qint64 pid);
    // The start record's file.
    static QString recordPath();
};
