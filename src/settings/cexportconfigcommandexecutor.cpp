/*
 * Writes the current settings as key and value lines to a file that can be imported again, and
 * shows the same settings on the console. execute builds both texts side by side from the RIS
 * values, so each setting passes once through addEntry, and only then touches the disk. Two flags
 * from the options steer it: a backup is written without the owner check and by another route than
 * a user's export, and a full backup, or a self update outside a backup, also gets internal
 * entries and a separate system inventory file. The file's result alone decides the return code.
 */
#include "cexportconfigcommandexecutor.h"

#include "constants.h"
#include "crisinterface.h"
#include "csettingsfile.h"
#include "global.h"
#include "logmacro.h"
#include "reportconstants.h"
#include "settingsconstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kConsoleWidth = 50;
// Readable by everyone, writable by the owner. It applies to a user's export; the backup route
// passes no mode.
const unsigned int kExportMode = 0644;

// "uid N" when an entry of another user stands at PATH (a link included):
// a file they made could be theirs to change before it is imported again.
QString otherOwnerOf(const QString& path)
{
    // A path where nothing stands makes lstat fail and counts as having no other owner, so a new
    // file can be created. For a link it is the link's own owner that is compared, not that of the
    // file it leads to.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid == ::geteuid())
        return QString();
    return QStringLiteral("uid %1").arg(info.st_uid);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString consoleLine(const QString& label, const QString& value)
{
    // The negative width sets the text to the left and fills up on the right: "Mode" is followed
    // by 46 dots, then the colon and the value. A label longer than 50 characters is not cut. The
    // value is put in by the second arg, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("%1:  %2\n").arg(label, -kConsoleWidth, QLatin1Char('.')).arg(value, -kConsoleWidth);
}

} // namespace

CExportConfigCommandExecutor::CExportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                                           QList<QSharedPointer<CHIntent>> parameters)
    : CExportConfigCommandExecutor(service, silence, risInterface, parameters, Options())
{}

CExportConfigCommandExecutor::CExportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                                           QList<QSharedPointer<CHIntent>> parameters,
                                                           const Options& options)
    : CCommandExecutor(service, silence, &risInterface)
    , m_backup(options.backup)
    , m_fullBackup(options.fullBackup)
    , m_parameters(parameters)
{}

CExportConfigCommandExecutor::~CExportConfigCommandExecutor() = default;

bool CExportConfigCommandExecutor::isCommandAllowed()
{
    return true;
}

int CExportConfigCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // Taken once and kept: the default name holds the current time, so a second call could name a
    // different file from the one shown to the user.
    const QString path = targetPath();
    const bool selfUpdate = mp_risInterface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    // A full backup always has the internal part. A plain backup has none even during a self
    // update, while an ordinary export during a self update does.
    const bool internal = m_fullBackup || (selfUpdate && !m_backup);

    // These entries open the file and go into the file text only; the user does not see them on
    // the console.
    QString fileText = internal ? internalEntries(selfUpdate) : QString();
    QString consoleText = QStringLiteral("Exporting configuration setting to %1\n").arg(path);
    addEntry(SETKEY_FORCE, QStringLiteral("ForceOptions"), formForceOptions(), fileText, consoleText);
    fillRebootOptions(fileText, consoleText);
    // Services whose version contains the old version's text get no staging directory entry, in
    // the file or on the console.
    if (!mp_risInterface->getString(RIZERED_NS, SERVICE_VERSION_TAG).contains(EXPORT_OLD_SERVICE_VERSION))
        addEntry(SETKEY_STAGINGDIRECTORY, QStringLiteral("StagingDirectory"),
                 mp_risInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG), fileText, consoleText);
    addEntry(SETKEY_SAVELOGS, QStringLiteral("SaveLogs"),
             boolText(mp_risInterface->getBool(RIZERED_SETTINGS_NS, SAVE_LOGS_TAG)), fileText, consoleText);
    addEntry(SETKEY_TPMBYPASSFLAG, QStringLiteral("TpmByPassFlag"),
             boolText(mp_risInterface->getBool(RIZERED_SETTINGS_NS, TPM_BYPASS_FLAG_TAG)), fileText, consoleText);
    addEntry(SETKEY_POLLINGINTERVALINMINUTES, QStringLiteral("PollingIntervalInMinutes"),
             QString::number(mp_risInterface->getInteger(RIZERED_NS, POLLING_INTERVAL_TAG)), fileText, consoleText);
    addEntry(SETKEY_IGNOREWARNINGS, QStringLiteral("IgnoreWarnings"),
             boolText(mp_risInterface->getBool(RIZERED_SETTINGS_NS, IGNORE_WARNINGS_TAG)), fileText, consoleText);
    addEntry(SETKEY_OPTIONALCOMPONENTS, QStringLiteral("OptionalComponents"), formOptionalComponents(), fileText,
             consoleText);
    addEntry(SETKEY_MODE, QStringLiteral("Mode"), mp_risInterface->getString(RIZERED_NS, MODE_TAG), fileText,
             consoleText);
    addEntry(SETKEY_STAGERETRYCOUNT, QStringLiteral("StageRetryCount"),
             QString::number(mp_risInterface->getInteger(RIZERED_SETTINGS_NS, STAGE_RETRY_COUNT_TAG)), fileText,
             consoleText);
    addEntry(SETKEY_ENABLEVSKQUEUEDUPDATES, QStringLiteral("EnableVskQueuedUpdates"),
             boolText(mp_risInterface->getBool(RIZERED_SETTINGS_NS, ENABLE_VSK_QUEUED_UPDATES_TAG)), fileText,
             consoleText);
    addEntry(SETKEY_REBOOTALLOWED, QStringLiteral("RebootAllowed"),
             boolText(mp_risInterface->getBool(RIZERED_SETTINGS_NS, REBOOT_ALLOWED_TAG)), fileText, consoleText);

    int result = RC_SUCCESS;
    // Asked before anything is written, so another user's file stays untouched. A backup skips the
    // question and goes straight to its write.
    const QString owner = m_backup ? QString() : otherOwnerOf(path);
    if (!owner.isEmpty()) {
        printUserMessage(QStringLiteral("Failed to export: %1 belongs to %2, not to this user; remove it or choose "
                                        "another file")
                             .arg(path, owner),
                         true, true, MSG_ERROR, 0);
        result = RC_FAILURE;
    } else if (written(path, fileText)) {
        // Each console line ends in a newline; the last one is dropped. The settings are shown
        // only after the file was written, so a failed export prints just its error.
        consoleText.chop(1);
        printUserMessage(consoleText, false, true, MSG_INFO, 0);
        printUserMessage(QStringLiteral("Exported to %1 successfully").arg(path), true, true, MSG_INFO, 0);
    } else {
        printUserMessage(QStringLiteral("Failed to export: Unable to create %1 file").arg(path), true, true, MSG_ERROR,
                         0);
        result = RC_FAILURE;
    }
    // Runs even when the settings file could not be written. A failure here is only logged and
    // leaves the result as it is.
    if (internal) {
        KRT_LOG_INFO(QStringLiteral("Exporting system inventory content"));
        if (exportSystemInventoryNS() != 0)
            KRT_LOG_ERROR(QStringLiteral("Failed to export system inventory content"));
        else
            KRT_LOG_INFO(QStringLiteral("Successfully exported system inventory content"));
    }
    return result;
}

// A user's export may name any place, /tmp too: it is written beside its
// name and renamed over it, never through a link. The backups keep their
// own files in the work folder.
bool CExportConfigCommandExecutor::written(const QString& path, QString& text) const
{
    // TEXT is the whole file, so either call replaces what an earlier export left under the same
    // name.
    return m_backup ? CGlobal::writeToFile(text, path) : CGlobal::replaceFile(path, text.toUtf8(), kExportMode);
}

// The first record's FILENAME (the name compared exactly), else the default.
QString CExportConfigCommandExecutor::targetPath() const
{
    if (!m_parameters.isEmpty() && m_parameters.first()) {
        bool named = false;
        bool valued = false;
        const CHIntent& first = *m_parameters.first();
        const QString value = first.gs(PARAMETER_VALUE_TAG, valued);
        // The comparison calls gs, which sets the flag, and && guarantees that this happens before
        // the flag is read; moving "named" to the front would test its starting value, false. A
        // file name with an empty value falls back to the default name.
        if (first.gs(PARAMETER_NAME_TAG, named) == PARAM_FILENAME && named && valued && !value.isEmpty())
            return value;
    }
    // The cast is needed only because formConfigFileName is not declared const; it changes no
    // member.
    return const_cast<CExportConfigCommandExecutor*>(this)->formConfigFileName();
}

QString CExportConfigCommandExecutor::internalEntries(bool selfUpdate)
{
    CRISInterface& ris = *mp_risInterface;
    // The URI may carry a user name and a password. It is masked in this local copy before it
    // becomes part of the text, since a user's export ends up in a file everyone can read.
    QString uri = ris.getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    CGlobal::maskUsernameAndPassword(uri);
    QString text = CSettingsFile::entry(SETKEY_ISSELFUPDATE, boolText(selfUpdate));
    text += CSettingsFile::entry(SETKEY_KRTCOMPNAME, ris.getString(RIZERED_NS, KRT_COMP_NAME_TAG));
    text += CSettingsFile::entry(SETKEY_SELFUPDATESTATUS, ris.getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG));
    text += CSettingsFile::entry(SETKEY_OPERATIONREQUESTOR, ris.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG));
    text += CSettingsFile::entry(SETKEY_ZKBXMPID, QString::number(ris.getInteger(RIZERED_NS, ZKBXM_PID_TAG)));
    text += CSettingsFile::entry(SETKEY_REQUESTSTATUS, ris.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG));
    text += CSettingsFile::entry(SETKEY_BASELINEVERSION, ris.getString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG));
    text += CSettingsFile::entry(SETKEY_BASELINEURI, uri);
    text += CSettingsFile::entry(SETKEY_INSTALLSTAGEOCCURREDMODE,
                                 ris.getString(RIZERED_SETTINGS_NS, INSTALL_OR_STAGE_MODE_TAG));
    text += CSettingsFile::entry(SETKEY_VERIFY, ris.getString(RIZERED_NS, VERIFY_TAG));
    text +=
        CSettingsFile::entry(EXPORT_DIRECT_DEPLOY_KEY, boolText(ris.getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG)));
    return text;
}

// KEY is the name in the file and LABEL the one on the console; both get the same value. The order
// of the calls in execute is therefore the order in both outputs.
void CExportConfigCommandExecutor::addEntry(const QString& key, const QString& label, const QString& value,
                                            QString& fileText, QString& consoleText)
{
    fileText += CSettingsFile::entry(key, value);
    consoleText += consoleLine(label, value);
}

QString CExportConfigCommandExecutor::formConfigFileName()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The time is written with hyphens, as colons are not allowed in file names everywhere. It
    // goes down to the second: two exports within the same second get the same name, and the later
    // one takes the place of the earlier.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + EXPORT_CONFIG_DEFAULT_FILE_NAME
           + QLatin1Char('_') + now.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char('_')
           + now.toString(QStringLiteral("HH-mm-ss")) + QStringLiteral(".dat");
}

QString CExportConfigCommandExecutor::listValue(const QString& record, const QList<QPair<QString, QString>>& words)
{
    const QSharedPointer<CHIntent> options = mp_risInterface->getHIntent(RIZERED_SETTINGS_NS, record);
    if (!options) {
        // A record that cannot be read gives an empty value, and the callers still write the key
        // with it. This differs from a record with nothing switched on, which gives the word for
        // none.
        KRT_LOG_ERROR(QStringLiteral("Unable to read %1").arg(record));
        return QString();
    }
    QStringList taken;
    for (const QPair<QString, QString>& word : words) {
        bool ok = false;
        // The reader sets ok before && looks at it. An option that is absent counts as switched
        // off.
        if (options->gb(word.first, ok) && ok)
            taken.append(word.second);
    }
    // The words keep the order of the table given, not that of the record. With rewrite and
    // downgrade set, the value is those two words joined by one comma, without a blank.
    return taken.isEmpty() ? SET_LIST_NONE : taken.join(QLatin1Char(','));
}

QString CExportConfigCommandExecutor::formForceOptions()
{
    // Each pair holds the option's name in the record and the word written for it in the settings
    // file. A new option needs a pair here to appear in an export.
    return listValue(INSTALLATION_OPTIONS_TAG, {{OPTION_REWRITE_TAG, SET_FORCE_REWRITE},
                                                {OPTION_DOWNGRADE_TAG, SET_FORCE_DOWNGRADE},
                                                {OPTION_FIRMWARE_ONLY_TAG, SET_FORCE_FIRMWARE},
                                                {OPTION_SOFTWARE_ONLY_TAG, SET_FORCE_SOFTWARE}});
}

QString CExportConfigCommandExecutor::formOptionalComponents()
{
    // Here the component's name in the record is also its word in the file, so both halves of a
    // pair are the same.
    return listValue(OPTIONAL_COMPONENTS_TAG, {{OPTIONAL_COMPONENT_NMX, OPTIONAL_COMPONENT_NMX},
                                               {OPTIONAL_COMPONENT_SNMP, OPTIONAL_COMPONENT_SNMP},
                                               {OPTIONAL_COMPONENT_WBEM, OPTIONAL_COMPONENT_WBEM}});
}

void CExportConfigCommandExecutor::fillRebootOptions(QString& fileText, QString& consoleText)
{
    const QSharedPointer<CHIntent> options = mp_risInterface->getHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG);
    // Without the record none of the three reboot keys is written, unlike the list settings, which
    // keep their key with an empty value. The export itself goes on.
    if (!options) {
        KRT_LOG_ERROR(QStringLiteral("Unable to read RebootOptions"));
        return;
    }
    bool ok = false;
    addEntry(SETKEY_ACTION, QStringLiteral("RebootAction"), options->gs(REBOOT_ACTION_TAG, ok), fileText, consoleText);
    addEntry(SETKEY_REBOOTMESSAGE, QStringLiteral("RebootMessage"), options->gs(REBOOT_MESSAGE_TAG, ok), fileText,
             consoleText);
    addEntry(SETKEY_REBOOTDELAY, QStringLiteral("RebootDelay"), QString::number(options->gi(REBOOT_DELAY_TAG, ok)),
             fileText, consoleText);
}

int CExportConfigCommandExecutor::exportSystemInventoryNS()
{
    CRIZeredSystemInventoryNS inventory;
    mp_risInterface->getRIZeredSystemInventoryNS(inventory);
    // The two type members are taken out of the local copy before it is turned into JSON, so the
    // file goes without them.
    inventory.removeMember(TYPE_TAG);
    inventory.removeMember(ODATA_TYPE);
    QString json = inventory.toJsonFromHIntent();
    const QString folder = mp_risInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    // The empty name needs its own test: QDir takes it for the current directory, which exists,
    // and the file path built below would then start at the root.
    if (!QDir(folder).exists() || folder.isEmpty()) {
        KRT_LOG_ERROR(
            QStringLiteral("Staging Directory %1 does not exists; system inventory export failed").arg(folder));
        return 1;
    }
    const QString file = folder + QLatin1Char('/') + EXPORT_SYSTEM_INVENTORY_FILE_NAME;
    if (!CGlobal::writeToFile(json, file)) {
        KRT_LOG_ERROR(QStringLiteral("Could not write to %1; system inventory export failed").arg(file));
        return 1;
    }
    return 0;
}
