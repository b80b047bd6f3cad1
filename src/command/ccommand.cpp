/*
 * Checks the parameter string of one command and builds the intent that carries the command on.
 * validateParameterAndValues looks up the rule for the command id; the rule reads the string,
 * records what it accepts through createAndAppendParameters and, once everything has passed, calls
 * addParamToCommand. A refused command may therefore leave entries in mp_parameters, but
 * mp_command stays empty. Most rules share a few helpers, while SET also checks each value and the
 * import and export rules treat the whole string as one path. An object can be used again after
 * initialize.
 */
#include "ccommand.h"

#include "commandconstants.h"
#include "commandsyntax.h"
#include "constants.h"
#include "logmacro.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One blank-separated piece of a parameter string. The value is the text
// between the first and the second "=": anything after a second "=" is
// dropped, as it always was.
struct Token
{
    QString key;
    QString value;
    // Tells "key=" (true, with an empty value) from a bare "key" (false); the value is empty in
    // both cases.
    bool hasValue;
};

QList<Token> tokensOf(const QString& parameterString)
{
    QList<Token> tokens;
    // Empty pieces are kept, so an empty string gives one token with an empty key, and two blanks
    // in a row give such a token between their neighbours. The rules then treat it like any other
    // key they do not know.
    const QStringList pieces = parameterString.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        // "a=b=c" gives the key "a" and the value "b". value(1) returns an empty string when there
        // is no "=", where at(1) would be out of range.
        const QStringList parts = piece.split(QLatin1Char('='), Qt::KeepEmptyParts);
        tokens.append({parts.at(0), parts.value(1), parts.size() > 1});
    }
    return tokens;
}

const QString kKeyGivenTwiceMessage = QStringLiteral("Invalid options: %1 is given more than once");
const QString kControlCharacterMessage = QStringLiteral("Invalid options: the value of %1 holds a control character");

const QStringList& credentialKeys()
{
    // Built on the first call, so it does not depend on the order in which static objects of
    // different source files are set up.
    static const QStringList keys{SETKEY_VSKUSERNAME, SETKEY_VSKPASSWORD};
    return keys;
}

} // namespace

CCommand::CCommand(int id, QString word, QString parameterString, CRISInterface& risInterface)
    : m_commandId(0), m_currentParameterIndex(-1), m_risInterface(risInterface)
{
    initialize(id, word, parameterString);
}

void CCommand::initialize(int id, QString word, QString parameterString)
{
    m_commandId = id;
    m_commandWord = word;
    m_parameterString = parameterString;
    m_currentParameterIndex = -1;
    // New objects are made instead of emptying the old ones, so a caller that still holds the
    // previous command's intents keeps them unchanged.
    mp_parameters = QSharedPointer<CHIntent>::create();
    mp_command = QSharedPointer<CHIntent>::create();
    if (id == CMD_SET)
        initSetCommandParamHash(m_userSetKeys, m_internalSetKeys);
}

// Ids without a row or a rule are refused.
bool CCommand::validateParameterAndValues()
{
    const CommandSyntax* row = commandSyntaxOf(m_commandId);
    // The rule is a pointer to a member function, called on this object; the tests before it keep
    // a null row or a null rule from being used.
    return row && row->rule && (this->*row->rule)();
}

void CCommand::createAndAppendParameters(QString name, QString value)
{
    // The list has to stand under its tag before the first parameter is appended to it.
    if (mp_parameters->lcount(COMMAND_PARAMETER_TAG) <= 0)
        mp_parameters->amm(COMMAND_PARAMETER_TAG, QList<QSharedPointer<CHIntent>>(), false);
    const QSharedPointer<CHIntent> parameter = QSharedPointer<CHIntent>::create();
    parameter->amm(PARAMETER_NAME_TAG, name);
    parameter->amm(PARAMETER_VALUE_TAG, value);
    // The index is -1 except under the SET rule, which stores the key's id in
    // m_currentParameterIndex before it calls this method.
    parameter->amm(PARAMETER_INDEX_TAG, m_currentParameterIndex);
    mp_parameters->append(COMMAND_PARAMETER_TAG, parameter, false);
}

// Must be the last step of a rule that accepts, because a filled mp_command is the sign of an
// accepted command.
void CCommand::addParamToCommand()
{
    mp_command->amm(COMMAND_NAME_TAG, m_commandWord);
    mp_command->amm(COMMAND_INDEX_TAG, m_commandId);
    mp_command->amm(COMMAND_PARAMETERS_TAG, mp_parameters, false);
    mp_command->setName(COMMAND_HINTENT_NAME);
}

bool CCommand::validateParametersNoParam()
{
    // Only a string of length zero counts as no parameters; a single blank does not.
    if (!m_parameterString.isEmpty())
        return false;
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersFromList(QStringList allowed)
{
    bool refused = false;
    // The loop goes on after an unknown key, but one such key refuses the whole command. A bare
    // key is accepted with an empty value, and a repeated key is recorded once for each time it is
    // given.
    for (const Token& token : tokensOf(m_parameterString)) {
        const QString key = token.key.toUpper();
        if (allowed.contains(key, Qt::CaseInsensitive))
            createAndAppendParameters(key, token.value);
        else
            refused = true;
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

bool CCommand::validateNoParamOrFromList(const QStringList& allowed)
{
    // Trying the empty case first is harmless, since validateParametersNoParam changes nothing
    // when it refuses.
    return validateParametersNoParam() || validateParametersFromList(allowed);
}

bool CCommand::checkFileExists(QString path)
{
    // A folder passes as well as a file, which the import keys rule needs.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CCommand::checkDirExists(QString path)
{
    // Tests the folder that holds the path, not the path itself: for "/a/b/c.json" it looks for
    // "/a/b".
    return QFileInfo(path).absoluteDir().exists();
}

bool CCommand::validateParametersHelpCommand()
{
    return validateParametersNoParam();
}

bool CCommand::validateParametersStatusCommand()
{
    KRT_LOG_INFO(QStringLiteral("Inside the validate parameter check for status"));
    return validateNoParamOrFromList(QStringList{PARAM_SERVERSETTINGS} + credentialKeys());
}

bool CCommand::validateParametersStageCommand()
{
    return validateNoParamOrFromList(QStringList{PARAM_SIMULATE} + credentialKeys());
}

bool CCommand::validateParametersInstallCommand()
{
    return validateNoParamOrFromList(QStringList{PARAM_SIMULATE, PARAM_NOAUTOVERIFY} + credentialKeys()
                                     + QStringList{PARAM_OFFLINEHIGHSECURITY});
}

bool CCommand::validateParametersInstallrebootCommand()
{
    return validateNoParamOrFromList(QStringList{PARAM_NOAUTOVERIFY} + credentialKeys());
}

// An unknown key lets the later tokens still be checked (their value
// messages are shown); a known key without a value or with a refused value
// ends the check.
bool CCommand::validateParametersSetCommand()
{
    bool refused = false;
    // Holds upper-cased keys, so "a=1 A=2" counts as one key given twice.
    QStringList given;
    for (const Token& token : tokensOf(m_parameterString)) {
        const QString key = token.key.toUpper();
        if (!m_userSetKeys.contains(key)) {
            refused = true;
            continue;
        }
        if (!token.hasValue)
            return false;
        // Must be set before createAndAppendParameters, which writes it into the parameter as its
        // index.
        m_currentParameterIndex = m_userSetKeys.value(key);
        QString value = token.value;
        // The credentials are no setting: only the settings file's format
        // cannot carry a control character.
        if (!credentialKeys().contains(key) && holdsControlCharacter(value)) {
            printAndLogMessage(kControlCharacterMessage.arg(token.key), false);
            return false;
        }
        // The value goes in by reference, so the text recorded below is the one the value rule
        // leaves behind.
        if (!validateValuesSetCommandParam(m_currentParameterIndex, value, false))
            return false;
        // Two values of one setting contradict each other: neither is set.
        if (given.contains(key)) {
            printAndLogMessage(kKeyGivenTwiceMessage.arg(token.key), false);
            return false;
        }
        given.append(key);
        createAndAppendParameters(key, value.trimmed());
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

QString CCommand::configFileProblem(const QString& path)
{
    const QFileInfo file(path);
    // The reasons are tested from missing to folder to other kinds, because isFile is false for
    // all of them and could not tell which message fits.
    if (path.isEmpty() || !file.exists())
        return QStringLiteral("Config file %1 does not exist").arg(path);
    if (file.isDir())
        return QStringLiteral("Config file %1 is a folder, not a file").arg(path);
    if (!file.isFile())
        return QStringLiteral("Config file %1 is not a regular file").arg(path);
    return QString();
}

bool CCommand::validateParametersImportConfigCommand()
{
    // The string is not split into tokens, so a path may contain blanks and "=" signs.
    const QString path = m_parameterString.trimmed();
    if (!checkFileExists(path)) {
        // An empty path is refused without a message.
        if (!path.isEmpty())
            printAndLogMessage(configFileProblem(path), false);
        return false;
    }
    createAndAppendParameters(PARAM_FILENAME, path);
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersExportConfigCommand()
{
    const QString path = m_parameterString.trimmed();
    bool accepted = true;
    // An empty path is accepted and recorded as empty. For any other path a missing folder is
    // created together with its parents, and the command is refused only if that fails.
    if (!path.isEmpty() && !checkDirExists(path)) {
        const QString folder = QFileInfo(path).absolutePath();
        KRT_LOG_INFO(QStringLiteral("Absolute path of the file is %1").arg(maskCommandLine(folder)));
        accepted = QDir().mkpath(folder);
        KRT_LOG_INFO(accepted ? QStringLiteral("Successfully created the location provided")
                              : QStringLiteral("Could not create the provided location"));
    }
    createAndAppendParameters(PARAM_FILENAME, path);
    if (accepted)
        addParamToCommand();
    return accepted;
}

bool CCommand::validateParametersRegisterCommand()
{
    return validateParametersNoParam();
}

bool CCommand::validateParametersDeregisterCommand()
{
    return validateParametersNoParam();
}

bool CCommand::validateParametersClearStagingCommand()
{
    return validateNoParamOrFromList(credentialKeys());
}

bool CCommand::validateParametersActivateCommand()
{
    return validateNoParamOrFromList(QStringList{PARAM_FORCE} + credentialKeys());
}

bool CCommand::validateParametersStopCommand()
{
    return validateNoParamOrFromList(credentialKeys());
}

bool CCommand::validateParametersStartCommand()
{
    return validateNoParamOrFromList(credentialKeys());
}

// The one parameter keeps the case it was typed in.
bool CCommand::validateParametersVersionCommand()
{
    if (validateParametersNoParam())
        return true;
    // The whole string is compared, so a second parameter or a trailing blank is refused.
    if (m_parameterString.compare(PARAM_VERSION_SHORT, Qt::CaseInsensitive) != 0)
        return false;
    createAndAppendParameters(m_parameterString, QString());
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersInstallFinishCommand()
{
    return validateReturnCodeTokens(QStringLiteral("validateParametersInstallFinishCommand"));
}

bool CCommand::validateParametersVerifyCommand()
{
    return validateNoParamOrFromList(credentialKeys());
}

bool CCommand::validateParametersIsSelfUpdateCommand()
{
    return validateParametersNoParam();
}

bool CCommand::validateParametersConfigureCommand()
{
    // There is no case for an empty string here: its single token has an empty key and ends in the
    // refusing branch, so the command needs at least one parameter.
    for (const Token& token : tokensOf(m_parameterString)) {
        const QString key = token.key.toUpper();
        if (key == PARAM_OPTIONS) {
            // A substring match: one value may name both options, and other text around a known
            // name does not refuse it.
            const bool known = token.value.contains(CONFIGURE_OPTION_BIOS, Qt::CaseInsensitive)
                               || token.value.contains(CONFIGURE_OPTION_LOCALSTORAGE, Qt::CaseInsensitive);
            if (!token.hasValue || !known)
                return false;
            createAndAppendParameters(key, token.value.trimmed());
        } else if (key == PARAM_SERVERSETTINGS || key == PARAM_STAGE) {
            // A value given with these keys is dropped, not refused.
            createAndAppendParameters(key, QString());
        } else {
            return false;
        }
    }
    addParamToCommand();
    return true;
}

// The key is compared, not upper-cased; every value must name an existing
// file or directory.
bool CCommand::validateParametersImportKeysCommand()
{
    for (const Token& token : tokensOf(m_parameterString)) {
        if (!token.hasValue || token.key.compare(PARAM_IMPORTKEYS_DIR, Qt::CaseInsensitive) != 0
            || !checkFileExists(token.value))
            return false;
        // Recorded under PARAM_IMPORTKEYS, not under the key that was matched on the command line.
        createAndAppendParameters(PARAM_IMPORTKEYS, token.value);
    }
    addParamToCommand();
    return true;
}

bool CCommand::validateParametersImportConfigFromQLBCommand()
{
    return validateParametersNoParam();
}

bool CCommand::validateParametersVskQueuedUpdateCommand()
{
    return validateReturnCodeTokens(QStringLiteral("validateParametersVskQueuedUpdateCommand"));
}

bool CCommand::validateParametersClearVSKCredsCommand()
{
    return validateParametersNoParam();
}

// The rule shared by the deploy-finish and queued-update commands: nothing,
// or only krtreturncode=value tokens, any value.
bool CCommand::validateReturnCodeTokens(const QString& ruleName)
{
    KRT_LOG_INFO(QStringLiteral("Inside %1 rest of the command %2").arg(ruleName, maskCommandLine(m_parameterString)));
    if (validateParametersNoParam())
        return true;
    bool refused = false;
    for (const Token& token : tokensOf(m_parameterString)) {
        const QString key = token.key.toUpper();
        KRT_LOG_INFO(QStringLiteral("Parameter name %1").arg(maskCommandLine(key)));
        if (key != PARAM_KRTRETURNCODE) {
            refused = true;
            continue;
        }
        // A bare key ends the check at once, while "key=" passes with an empty value. An unknown
        // key only marks the command as refused, so the later tokens are still logged.
        if (!token.hasValue)
            return false;
        KRT_LOG_INFO(QStringLiteral("Parameter value %1").arg(maskCommandLine(token.value)));
        createAndAppendParameters(key, token.value.trimmed());
    }
    if (refused)
        return false;
    addParamToCommand();
    return true;
}

QSharedPointer<CHIntent> CCommand::getCommandHIntent() const
{
    // Hands out the live object, not a copy, so a change made through the pointer also shows here
    // until initialize replaces it.
    return mp_command;
}

QSharedPointer<CHIntent> CCommand::getParametersHIntent() const
{
    // May hold parameters of a refused command, so its content does not show that the command was
    // accepted.
    return mp_parameters;
}

int CCommand::getCommandId() const
{
    return m_commandId;
}

QString CCommand::getCommandWord() const
{
    return m_commandWord;
}

QString CCommand::getParameterString() const
{
    return m_parameterString;
}
