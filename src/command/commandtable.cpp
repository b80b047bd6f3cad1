/*
 * Sets down in one static table how each command is named, checked, prepared and run, and answers
 * questions about a command by its id. The table is built on the first call and is const from then
 * on, so the references and pointers handed out stay good while the program runs. commandHas asks
 * commandRow, which scans the table from the front. An id must therefore stand in one row only,
 * since a second row with it would never be found.
 */
#include "commandtable.h"

#include "constants.h"

namespace {

// The short names are local to this file and keep each table row narrow enough to read as columns.
typedef CCommand C;
typedef CommandRow R;

// These three are alternatives: a row takes exactly one of them as its fourth field, and they are
// not combined with "|" as the traits are.
const R::Preparation NOTHING = R::PREPARE_NOTHING;
const R::Preparation MARKER = R::PREPARE_MARKER_CHECK;
const R::Preparation FULLY = R::PREPARE_FULLY;
// Held as int because a row's traits are several bits joined with "|", and such a sum is no longer
// a single Trait value.
const int LOCK = R::TAKES_QUEUE_WALK_LOCK;
// In the table this trait goes only with NOTHING. The reverse does not hold: the CMD_DEPLOYFINISH
// row has NOTHING together with LOCK.
const int SESSION = R::KEEPS_SESSION;

} // namespace

// Ids 18, 21 and 25 have no word: the service and the recovery paths run
// them through the executor factory.
const QList<CommandRow>& commandTable()
{
    // clang-format off
    static const QList<CommandRow> rows{
        // {id, words,
        //     rule, before the run, traits}
        {C::CMD_HELP, {CMDWORD_HELP, CMDWORD_HELP_SHORT},
            &C::validateParametersHelpCommand,                NOTHING, SESSION},
        {C::CMD_STATUS, {CMDWORD_STATUS},
            &C::validateParametersStatusCommand,              FULLY,   0},
        {C::CMD_STAGE, {CMDWORD_STAGE},
            &C::validateParametersStageCommand,               FULLY,   LOCK | R::STAGES},
        {C::CMD_DEPLOY, {CMDWORD_DEPLOY},
            &C::validateParametersInstallCommand,             FULLY,   LOCK | R::DEPLOYS},
        {C::CMD_DEPLOYREBOOT, {CMDWORD_DEPLOYREBOOT},
            &C::validateParametersInstallrebootCommand,       FULLY,   LOCK | R::DEPLOYS},
        {C::CMD_SET, {CMDWORD_SET},
            &C::validateParametersSetCommand,                 FULLY,   LOCK | R::CORRECTS_REFUSED_PAGE
                                                                     | R::STORES_CREDENTIALS
                                                                     | R::WAITS_FOR_QUEUE_WALK},
        {C::CMD_IMPORTCONFIG, {CMDWORD_IMPORTCONFIG},
            &C::validateParametersImportConfigCommand,        FULLY,   LOCK},
        {C::CMD_EXPORTCONFIG, {CMDWORD_EXPORTCONFIG},
            &C::validateParametersExportConfigCommand,        FULLY,   0},
        {C::CMD_REGISTER, {CMDWORD_REGISTER},
            &C::validateParametersRegisterCommand,            MARKER,  0},
        {C::CMD_DEREGISTER, {CMDWORD_DEREGISTER},
            &C::validateParametersDeregisterCommand,          MARKER,  0},
        {C::CMD_CLEARSTAGING, {CMDWORD_CLEARSTAGING},
            &C::validateParametersClearStagingCommand,        FULLY,   LOCK},
        {C::CMD_ACTIVATE, {CMDWORD_ACTIVATE},
            &C::validateParametersActivateCommand,            FULLY,   LOCK},
        {C::CMD_STOP, {CMDWORD_STOP},
            &C::validateParametersStopCommand,                FULLY,   0},
        {C::CMD_START, {CMDWORD_START},
            &C::validateParametersStartCommand,               FULLY,   0},
        {C::CMD_VERSION, {CMDWORD_VERSION},
            &C::validateParametersVersionCommand,             NOTHING, SESSION},
        {C::CMD_DEPLOYFINISH, {CMDWORD_DEPLOYFINISH},
            &C::validateParametersInstallFinishCommand,       NOTHING, LOCK},
        // Runs beside the service started for it, and stops that service
        // itself: it never waits for the queue walk.
        {C::CMD_VERIFY, {CMDWORD_VERIFY},
            &C::validateParametersVerifyCommand,              FULLY,   0},
        {C::CMD_RECOVER, {},
            nullptr,                                          FULLY,   LOCK},
        {C::CMD_ISSELFUPDATE, {CMDWORD_ISSELFUPDATE},
            &C::validateParametersIsSelfUpdateCommand,        FULLY,   0},
        {C::CMD_CONFIGURE, {CMDWORD_CONFIGURE},
            &C::validateParametersConfigureCommand,           FULLY,   LOCK},
        {C::CMD_SCHEDULE, {},
            nullptr,                                          FULLY,   LOCK},
        {C::CMD_IMPORTKEYS, {CMDWORD_IMPORTKEYS},
            &C::validateParametersImportKeysCommand,          FULLY,   0},
        {C::CMD_IMPORTCONFIGFROMQLB, {CMDWORD_IMPORTCONFIGFROMQLB},
            &C::validateParametersImportConfigFromQLBCommand, FULLY,   LOCK},
        {C::CMD_VSKQUEUEDUPDATE, {},
            &C::validateParametersVskQueuedUpdateCommand,     FULLY,   LOCK},
        {C::CMD_CLEARVSKCREDS, {CMDWORD_CLEARVSKCREDS},
            &C::validateParametersClearVSKCredsCommand,       NOTHING, SESSION},
    };
    // clang-format on
    return rows;
}

// The pointer leads into the static table itself, so the caller must not delete it and may keep
// it. The loop variable has to stay a reference: with a copy, the address returned would be dead
// once the loop ends.
const CommandRow* commandRow(int id)
{
    for (const CommandRow& row : commandTable()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Tests one bit of the row's traits. CMD_DEPLOY has LOCK | DEPLOYS, that is 2 | 8 = 10: asked for
// TAKES_QUEUE_WALK_LOCK, 10 & 2 is 2 and the answer is true; asked for STAGES, 10 & 4 is 0 and it
// is false.
bool commandHas(int id, CommandRow::Trait trait)
{
    const CommandRow* row = commandRow(id);
    return row && row->has(trait);
}
