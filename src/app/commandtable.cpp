/*
 * Keeps one static list of command rows and answers questions about it by id. A row joins the
 * syntax part the parser reads (id, words, parameter rule) with what the run needs (preparation,
 * lock rule, session, flags, builder). The list is built on the first call of commandTable() and
 * stays constant after that, so pointers to its rows remain valid while the list lives.
 * installCommandTable() hands those pointers down as syntax rows and has to run before a command
 * line is parsed; the application object's constructor calls it.
 */
#include "commandtable.h"

#include "commandbuilders.h"
#include "tablerow.h"

#include <initializer_list>

namespace {

typedef CCommand C;
// Rows are filled by position, so a field added to or moved in CommandRow or CommandSyntax must be
// matched in each row below.
typedef CommandRow R;
namespace B = commandbuilders;

const R::Preparation NOTHING = R::PREPARE_NOTHING;
const R::Preparation MARKER = R::PREPARE_MARKER_CHECK;
const R::Preparation FULLY = R::PREPARE_FULLY;
const R::Session ENDS = R::ENDS_SESSION;
const R::Session KEEPS = R::KEEPS_SESSION;

// The lock column holds functions, not values, so that a command's lock may depend on its
// parameters. The three rules here ignore them and give the same answer for each line.
R::WalkLock noLock(const R::Parameters&)
{
    return R::NO_WALK_LOCK;
}

R::WalkLock takesLock(const R::Parameters&)
{
    return R::TAKES_WALK_LOCK;
}

// The set command writes whole records: beside a walk it would overwrite
// what the walk writes meanwhile, so it waits for the walk.
R::WalkLock waitsForLock(const R::Parameters&)
{
    return R::WAITS_FOR_WALK_LOCK;
}

// Turns the literals into the words of a row: words({"HELP", "?"}) gives two entries, and either
// one names CMD_HELP. The literals are read as Latin-1, so a UTF-8 character beyond ASCII would
// come out wrong.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* word : list)
        out.append(QLatin1String(word));
    return out;
}

} // namespace

// Ids 18, 21 and 25 have no word: the service and the recovery paths run
// them through the executor factory.
const QList<CommandRow>& commandTable()
{
    // clang-format off
    static const QList<CommandRow> rows{
        // {{id, words, rule},
        //     before the run, walk lock, session, flags, builder}
        {{C::CMD_HELP, words({"HELP", "?"}), &C::validateParametersHelpCommand},
            NOTHING, noLock, KEEPS, 0, &B::help},
        {{C::CMD_STATUS, words({"STATUS"}), &C::validateParametersStatusCommand},
            FULLY, noLock, ENDS, 0, &B::status},
        {{C::CMD_STAGE, words({"STAGE"}), &C::validateParametersStageCommand},
            FULLY, takesLock, ENDS, R::STAGES, &B::stage},
        {{C::CMD_DEPLOY, words({"DEPLOY"}), &C::validateParametersInstallCommand},
            FULLY, takesLock, ENDS, R::DEPLOYS, &B::deploy},
        {{C::CMD_DEPLOYREBOOT, words({"DEPLOYREBOOT"}), &C::validateParametersInstallrebootCommand},
            FULLY, takesLock, ENDS, R::DEPLOYS, &B::deployReboot},
        {{C::CMD_SET, words({"SET"}), &C::validateParametersSetCommand},
            FULLY, waitsForLock, ENDS, R::CORRECTS_REFUSED_PAGE | R::STORES_CREDENTIALS, &B::set},
        {{C::CMD_IMPORTCONFIG, words({"IMPORTCONFIG"}), &C::validateParametersImportConfigCommand},
            FULLY, takesLock, ENDS, 0, &B::importConfig},
        {{C::CMD_EXPORTCONFIG, words({"EXPORTCONFIG"}), &C::validateParametersExportConfigCommand},
            FULLY, noLock, ENDS, 0, &B::exportConfig},
        {{C::CMD_REGISTER, words({"REGISTER"}), &C::validateParametersRegisterCommand},
            MARKER, noLock, ENDS, 0, &B::registerService},
        {{C::CMD_DEREGISTER, words({"DEREGISTER"}), &C::validateParametersDeregisterCommand},
            MARKER, noLock, ENDS, 0, &B::deregisterService},
        {{C::CMD_CLEARSTAGING, words({"CLEARSTAGING"}), &C::validateParametersClearStagingCommand},
            FULLY, takesLock, ENDS, 0, &B::clearStaging},
        {{C::CMD_ACTIVATE, words({"ACTIVATE"}), &C::validateParametersActivateCommand},
            FULLY, takesLock, ENDS, 0, &B::activate},
        {{C::CMD_STOP, words({"STOP"}), &C::validateParametersStopCommand},
            FULLY, noLock, ENDS, 0, &B::stop},
        {{C::CMD_START, words({"START"}), &C::validateParametersStartCommand},
            FULLY, noLock, ENDS, 0, &B::start},
        {{C::CMD_VERSION, words({"VERSION"}), &C::validateParametersVersionCommand},
            NOTHING, noLock, KEEPS, 0, &B::version},
        {{C::CMD_DEPLOYFINISH, words({"DEPLOYFINISH"}), &C::validateParametersInstallFinishCommand},
            NOTHING, takesLock, ENDS, 0, &B::deployFinish},
        // Runs beside the service started for it, and stops that service
        // itself: it never waits for the queue walk.
        {{C::CMD_VERIFY, words({"VERIFY"}), &C::validateParametersVerifyCommand},
            FULLY, noLock, ENDS, 0, &B::verify},
        {{C::CMD_RECOVER, {}, nullptr},
            FULLY, takesLock, ENDS, 0, &B::recover},
        {{C::CMD_ISSELFUPDATE, words({"ISSELFUPDATE"}), &C::validateParametersIsSelfUpdateCommand},
            FULLY, noLock, ENDS, 0, &B::isSelfUpdate},
        {{C::CMD_CONFIGURE, words({"CONFIGURE"}), &C::validateParametersConfigureCommand},
            FULLY, takesLock, ENDS, 0, &B::configure},
        {{C::CMD_SCHEDULE, {}, nullptr},
            FULLY, takesLock, ENDS, 0, &B::schedule},
        {{C::CMD_IMPORTKEYS, words({"IMPORTKEYS"}), &C::validateParametersImportKeysCommand},
            FULLY, noLock, ENDS, 0, &B::importKeys},
        {{C::CMD_IMPORTCONFIGFROMQLB, words({"IMPORTCONFIGFROMQLB"}), &C::validateParametersImportConfigFromQLBCommand},
            FULLY, takesLock, ENDS, 0, &B::importConfigFromQlb},
        {{C::CMD_VSKQUEUEDUPDATE, {}, &C::validateParametersVskQueuedUpdateCommand},
            FULLY, takesLock, ENDS, 0, &B::queuedDeployFinish},
        {{C::CMD_CLEARVSKCREDS, words({"CLEARVSKCREDS"}), &C::validateParametersClearVSKCredsCommand},
            NOTHING, noLock, KEEPS, 0, &B::clearVskCreds},
    };
    // clang-format on
    return rows;
}

const CommandRow* commandRow(int id)
{
    return rowWithId(commandTable(), id);
}

// The flags of a row are bits. SET has CORRECTS_REFUSED_PAGE | STORES_CREDENTIALS, 4 | 8 = 12:
// asked for STORES_CREDENTIALS, 12 & 8 is 8 and the answer true; asked for STAGES, 12 & 1 is 0 and
// the answer false.
bool commandHas(int id, CommandRow::Flag flag)
{
    const CommandRow* row = commandRow(id);
    // The null test comes first, as an unknown id has no row to ask.
    return row && row->has(flag);
}

void installCommandTable()
{
    QList<const CommandSyntax*> syntax;
    // The loop variable must stay a reference: the address of a copy would dangle after each pass.
    // The pointer converts to the CommandSyntax base, which is all that is handed down.
    for (const CommandRow& row : commandTable())
        syntax.append(&row);
    installCommandSyntax(syntax);
}
