// Every message id Krt writes into its own pages (the root, Settings and
// task-settings pages and what is mirrored from them), in one table: the
// writers take their ids from here, and each id has its message in both of
// Krt's message registries. The results of the update task queue's entries
// are the management processor's own ids and are not Krt's to publish.
#pragma once

#include <QString>
#include <QStringList>

class CMessageIds
{
public:
    // The id of a result code; empty when the code has none.
    static QString ofResultCode(int code);
    // The id of a configure actuator's exit code: the BIOS actuator's table
    // or the storage actuator's; IncorrectExitCodeForConfigure for a code
    // the table does not list.
    static QString ofConfigureExit(int exitCode, bool bios);
    // Every id of the tables above and the configure task results, each once.
    static QStringList all();
};
