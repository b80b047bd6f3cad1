// CCommand: one command of the command line. It checks the parameter string
// against the rule of its command id, records the accepted parameters and
// builds the command intent in which the command travels on.
//
// The settings' value rules are statics of this class: every place where a
// setting enters the program (the SET command line, the namespace records,
// the configuration import) calls them without a command object.
#pragma once

#include "chintent.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// Kept for the command's lifetime and handed on; never called here.
class CRISInterface;

class CCommand
{
public:
    // Command ids, each a row of the program's command table (its words and
    // rule reach this layer as commandsyntax.h's rows). 18, 21, 24 and 25
    // have no command word.
    enum CommandId {
        CMD_HELP = 1,
        CMD_STATUS = 2,
        CMD_STAGE = 3,
        CMD_DEPLOY = 4,
        CMD_DEPLOYREBOOT = 5,
        CMD_SET = 6,
        CMD_IMPORTCONFIG = 7,
        CMD_EXPORTCONFIG = 8,
        CMD_REGISTER = 9,
        CMD_DEREGISTER = 10,
        CMD_CLEARSTAGING = 11,
        CMD_ACTIVATE = 12,
        CMD_STOP = 13,
        CMD_START = 14,
        CMD_VERSION = 15,
        CMD_DEPLOYFINISH = 16,
        CMD_VERIFY = 17,
        CMD_RECOVER = 18, // internal: the service's baseline automatic mode
        CMD_ISSELFUPDATE = 19,
        CMD_CONFIGURE = 20,
        CMD_SCHEDULE = 21, // internal: the appliance's scheduled stage and deploy
        CMD_IMPORTKEYS = 22,
        CMD_IMPORTCONFIGFROMQLB = 23,
        CMD_VSKQUEUEDUPDATE = 25,
        CMD_CLEARVSKCREDS = 26
    };

    // SET key ids, each a row of the setting table (settingtable.h); the id
    // selects the value rule and is a SET parameter's "parameter_index".
    enum SetKeyId {
        SETID_POLLINGINTERVALINMINUTES = 1,
        SETID_MODE = 2,
        SETID_STAGINGDIRECTORY = 3,
        SETID_FORCE = 4,
        SETID_IGNOREWARNINGS = 5,
        SETID_OPTIONALCOMPONENTS = 6,
        SETID_ACTION = 7,
        SETID_REBOOTMESSAGE = 8,
        SETID_REBOOTDELAY = 9,
        SETID_BASELINEURI = 10,
        SETID_SAVELOGS = 11,
        SETID_STAGERETRYCOUNT = 12,
        SETID_TPMBYPASSFLAG = 13,
        SETID_OPERATIONREQUESTOR = 14,
        SETID_ISSELFUPDATE = 15,
        SETID_SELFUPDATESTATUS = 16,
        SETID_KRTCOMPNAME = 17,
        SETID_ZKBXMPID = 18,
        SETID_REQUESTSTATUS = 19,
        SETID_BASELINEVERSION = 20,
        SETID_INSTALLSTAGEOCCURREDMODE = 21,
        SETID_VERIFY = 22,
        SETID_REBOOTALLOWED = 23,
        SETID_ENABLEVSKQUEUEDUPDATES = 24,
        SETID_VSKUSERNAME = 25,
        SETID_VSKPASSWORD = 26,
        SETID_DIRECTDEPLOY = 27
    };

    CCommand(int id, QString word, QString parameterString, CRISInterface& risInterface);
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // Starts over for the next command: new empty intents, index -1.
    void initialize(int id, QString word, QString parameterString);
    bool validateParameterAndValues();

    void createAndAppendParameters(QString name, QString value);
    void addParamToCommand();
    bool validateParametersNoParam();
    bool validateParametersFromList(QStringList allowed);
    bool checkFileExists(QString path);
    bool checkDirExists(QString path);

    // The rules, one per command id; the command table names each id's rule.
    bool validateParametersHelpCommand();
    bool validateParametersStatusCommand();
    bool validateParametersStageCommand();
    bool validateParametersInstallCommand();
    bool validateParametersInstallrebootCommand();
    bool validateParametersSetCommand();
    bool validateParametersImportConfigCommand();
    bool validateParametersExportConfigCommand();
    bool validateParametersRegisterCommand();
    bool validateParametersDeregisterCommand();
    bool validateParametersClearStagingCommand();
    bool validateParametersActivateCommand();
    bool validateParametersStopCommand();
    bool validateParametersStartCommand();
    bool validateParametersVersionCommand();
    bool validateParametersInstallFinishCommand();
    bool validateParametersVerifyCommand();
    bool validateParametersIsSelfUpdateCommand();
    bool validateParametersConfigureCommand();
    bool validateParametersImportKeysCommand();
    bool validateParametersImportConfigFromQLBCommand();
    bool validateParametersVskQueuedUpdateCommand();
    bool validateParametersClearVSKCredsCommand();

    // Holds "command_name" only once the parameters were accepted.
    QSharedPointer<CHIntent> getCommandHIntent() const;
    QSharedPointer<CHIntent> getParametersHIntent() const;
    int getCommandId() const;
    QString getCommandWord() const;
    QString getParameterString() const;

    // The SET key tables: empties the user table, then fills both.
    static void initSetCommandParamHash(QHash<QString, int>& userKeys, QHash<QString, int>& internalKeys);

    // Value rules of the settings, by SET key id. A refusal answers false,
    // leaves the value as it was and prints (unless silent) and logs why.
    static bool validateValuesSetCommandParam(int id, QString& value, bool silent);
    static bool validateForceValues(QString& value);
    static bool validateOptionalComponents(QString& value);
    static void printAndLogMessage(QString message, bool silent);
    static bool validateValuesSpecialSetCommandParam(int id, QString& value, bool allowed, bool silent);
    // Whether a value holds a control character (a carriage return, a tab,
    // ...), which no setting takes: the settings file could not carry it.
    static bool holdsControlCharacter(const QString& value);

    // Command-line text as it may go into a log record: the value of every
    // VSKPASSWORD token and the credentials of every http(s) address hidden.
    static QString maskCommandLine(QString text);

    // Why PATH cannot be read as a settings file (missing, a folder, not a
    // regular file); empty for a regular file.
    static QString configFileProblem(const QString& path);

private:
    // The list rule of the commands that also run without parameters.
    bool validateNoParamOrFromList(const QStringList& allowed);
    bool validateReturnCodeTokens(const QString& ruleName);

    int m_commandId;
    int m_currentParameterIndex;
    CRISInterface& m_risInterface;
    QString m_commandWord;
    QString m_parameterString;
    QHash<QString, int> m_userSetKeys;
    QHash<QString, int> m_internalSetKeys;
    QSharedPointer<CHIntent> mp_parameters;
    QSharedPointer<CHIntent> mp_command;
};
