// The commands Krt knows, one row each: the words that name it on the command
// line, its id, its parameter rule and how the on-demand path runs it. The
// parser, CCommand's validation and the on-demand path read these rows; the
// executor factory finds each id's builder in a table of its own.
#pragma once

#include "ccommand.h"

#include <QList>
#include <QStringList>

struct CommandRow
{
    typedef bool (CCommand::*Rule)();

    // What the on-demand path does before the command's executor runs.
    enum Preparation {
        // Straight to the executor.
        PREPARE_NOTHING,
        // Refused while the recovery marker exists, then to the executor.
        PREPARE_MARKER_CHECK,
        // The marker check, then the namespaces re-read and the update mode
        // decided (unless the line holds "offlinehighsecurity" or
        // "serversettings").
        PREPARE_FULLY,
    };

    // On-demand traits.
    enum Trait {
        // The REST session is left for a later process.
        KEEPS_SESSION = 1 << 0,
        // One such run at a time: it walks the queue, stages, deploys,
        // clears staging or changes the settings. Reading and
        // service-control commands never wait for it.
        TAKES_QUEUE_WALK_LOCK = 1 << 1,
        // The update mode decides whether it may stage or deploy.
        STAGES = 1 << 2,
        DEPLOYS = 1 << 3,
        // Goes on after a page was refused: it corrects the page.
        CORRECTS_REFUSED_PAGE = 1 << 4,
        // Credentials given on its line are stored once they opened a session.
        STORES_CREDENTIALS = 1 << 5,
        // Waits a bounded time for another run's lock instead of being
        // refused at once.
        WAITS_FOR_QUEUE_WALK = 1 << 6,
    };

    int id;
    // Upper case; none for a command that no command line reaches.
    QStringList words;
    // Null: the id is refused as a command line's.
    Rule rule;
    Preparation preparation;
    int traits;

    bool has(Trait trait) const { return (traits & trait) != 0; }
};

const QList<CommandRow>& commandTable();

// The row of ID; null for an id that names no command.
const CommandRow* commandRow(int id);

// False for an id that names no command.
bool commandHas(int id, CommandRow::Trait trait);
