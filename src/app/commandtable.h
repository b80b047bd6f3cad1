// The commands Krt knows, one row each: the words that name it on the command
// line, its id, its parameter rule, how the on-demand path runs it and the
// builder of its executor graph. A new command is its row here, its
// executor's files and its lines in the help text (doc/OnDemandHelp.txt).
//
// The parser and CCommand's validation stand below the executors: they read
// the rows' words and rules as the command layer's syntax rows, which
// installCommandTable() hands down at start.
#pragma once

#include "chintent.h"
#include "commandsyntax.h"

#include <QList>
#include <QSharedPointer>

class CCommandExecutor;
class CCommandExecutorFactory;

struct CommandRow : CommandSyntax
{
    typedef QList<QSharedPointer<CHIntent>> Parameters;
    typedef QSharedPointer<CCommandExecutor> Executor;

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

    // The queue-walk lock of an on-demand run. One such run at a time: it
    // walks the queue, stages, deploys, clears staging or changes the
    // settings. Reading and service-control commands never wait for it.
    enum WalkLock {
        NO_WALK_LOCK,
        // Refused at once while another run holds it.
        TAKES_WALK_LOCK,
        // Waits a bounded time for another run's lock.
        WAITS_FOR_WALK_LOCK,
    };
    // The lock a run of the command with PARAMETERS (as its line gave
    // them) takes.
    typedef WalkLock (*LockRule)(const Parameters& parameters);

    enum Session {
        ENDS_SESSION,
        // The REST session is left for a later process.
        KEEPS_SESSION,
    };

    enum Flag {
        // The update mode decides whether it may stage or deploy.
        STAGES = 1 << 0,
        DEPLOYS = 1 << 1,
        // Goes on after a page was refused: it corrects the page.
        CORRECTS_REFUSED_PAGE = 1 << 2,
        // Credentials given on its line are stored once they opened a session.
        STORES_CREDENTIALS = 1 << 3,
    };

    // Builds the command's graph in the factory's context; a null executor
    // when there is none to build.
    typedef Executor (*Builder)(CCommandExecutorFactory& factory, Parameters& parameters);

    Preparation preparation;
    LockRule lock;
    Session session;
    int flags;
    Builder build;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

const QList<CommandRow>& commandTable();

// The row of ID; null for an id that names no command.
const CommandRow* commandRow(int id);

// False for an id that names no command.
bool commandHas(int id, CommandRow::Flag flag);

// Hands the rows' words and rules to the command layer.
void installCommandTable();
