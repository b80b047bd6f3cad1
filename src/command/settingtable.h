// The settings Krt keeps, one row each: the SET key that names it (on the
// command line and in a settings file), its id, where it may be given, the
// value rule and range its values must pass, the page and member it is kept
// in and the set command's setter that writes it. The command line's value
// rules, the settings files' key tables, the pages' checks, the set command
// and the service's polling step read these rows; none keeps a range or a
// key's id of its own.
#pragma once

#include "ccommand.h"

#include <QList>
#include <QString>

struct SettingRow
{
    enum Kind {
        // On the command line and in a settings file.
        USER,
        // On the command line only as the management processor's
        // credentials, which the application takes: no setting.
        CREDENTIAL,
        // Only in a settings file.
        INTERNAL,
        // Only in a settings file, and applied only in a self-update run.
        SELF_UPDATE,
    };

    // The value rules (CCommand::validateValuesSetCommandParam).
    enum Rule {
        ANY,
        // A decimal number within [lowest, highest]; other text counts as 0.
        RANGE,
        // At most `highest` characters.
        MAX_LENGTH,
        NOT_EMPTY,
        TRUE_FALSE,
        MODE_WORD,
        FORCE_LIST,
        OPTIONAL_COMPONENT_LIST,
        REBOOT_ACTION_WORD,
        BASELINE_URI,
        OCCURRED_MODE_WORD,
        REBOOT_ALLOWED_WORD,
    };

    enum Page {
        NO_PAGE,
        // The tool's root page (RIZERED_NS).
        ROOT,
        // Its Settings page (RIZERED_SETTINGS_NS).
        SETTINGS,
    };

    // The set command's setter of the setting (CSetCommandExecutor::set...).
    enum class Setter {
        NONE,
        POLLING_INTERVAL,
        MODE,
        STAGING_DIRECTORY,
        INSTALLATION_OPTIONS,
        IGNORE_WARNINGS,
        OPTIONAL_COMPONENTS,
        REBOOT_ACTION,
        REBOOT_MESSAGE,
        REBOOT_DELAY,
        URI_BASELINE,
        SAVE_LOGS,
        STAGE_RETRY_COUNT,
        TPM_BYPASS_FLAG,
        OPERATION_REQUESTOR,
        IS_SELF_UPDATE,
        SELF_UPDATE_STATUS,
        KRT_COMP_NAME,
        ZKBXM_PID,
        REQUEST_STATUS,
        BASELINE_VERSION,
        INSTALL_STAGE_OCCURRED_MODE,
        AUTO_VERIFY,
        REBOOT_ALLOWED,
        ENABLE_VSK_QUEUED_UPDATES,
        DIRECT_DEPLOY,
    };

    // CCommand::SetKeyId; a SET parameter's "parameter_index".
    int id;
    // Upper case.
    QString key;
    Kind kind;
    Rule rule;
    // The bounds of RANGE; MAX_LENGTH's length in highest.
    int lowest;
    int highest;
    Page page;
    // The member of the page; a member of a nested object as
    // "Object.Member". Empty without a page.
    QString member;
    Setter setter;

    // In the command line's key table (CCommand::initSetCommandParamHash).
    bool onCommandLine() const { return kind == USER || kind == CREDENTIAL; }
};

const QList<SettingRow>& settingTable();

// The row of ID; null for an id that names no setting.
const SettingRow* settingRow(int id);

// The row of a SetKeyId: every one has a row.
const SettingRow& setting(CCommand::SetKeyId id);
