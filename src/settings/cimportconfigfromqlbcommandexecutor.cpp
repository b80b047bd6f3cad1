/*
 * Applies the settings file found on a baseline image while a self-update is installing. After the
 * state check the image is mounted, the file is looked up under the mount point and read, its
 * records are reduced to user settings and given to the set executor, and the image is dismounted.
 * A mount failure ends the command with the mounter's own code, whereas an absent or faulty
 * settings file leaves the result at success.
 */
#include "cimportconfigfromqlbcommandexecutor.h"

#include "cisomounter.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"

#include <QDir>
#include <QFileInfo>

CImportConfigFromQLBCommandExecutor::CImportConfigFromQLBCommandExecutor(bool service, bool silence,
                                                                         CRISAdapter& adapter,
                                                                         CRISInterface& risInterface,
                                                                         QList<QSharedPointer<CHIntent>> parameters,
                                                                         QSharedPointer<CCommandExecutor> set)
    : CCommandExecutor(service, silence, &risInterface)
    , m_risInterface(risInterface)
    , m_adapter(adapter)
    , m_parameters(parameters)
    , mp_set(set)
    , m_reader(risInterface)
{}

CImportConfigFromQLBCommandExecutor::~CImportConfigFromQLBCommandExecutor() = default;

bool CImportConfigFromQLBCommandExecutor::isCommandAllowed()
{
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool selfUpdate = m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    // Both conditions must hold, which is narrower than for a plain import: a self-update in the
    // staged state is refused here.
    if (selfUpdate && state.compare(REQUEST_STATE_INSTALLING, Qt::CaseInsensitive) == 0)
        return true;
    const QString refusal = CImportConfigReader::refusal(state);
    KRT_LOG_INFO(refusal);
    tellFailure(refusal);
    return false;
}

int CImportConfigFromQLBCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    printUserMessage(QStringLiteral("Importing configuration settings"), true, true, MSG_INFO, 0);
    const QString uri = m_risInterface.getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    CISOMounter mounter(m_adapter);
    QString mountPoint;
    const int mounted = mounter.mountISO(uri, mountPoint, false, MEDIA_TYPE_DVD);
    // A busy virtual medium gets its own message, but both failure branches return the mounter's
    // code unchanged, so the caller can tell them apart.
    if (mounted == RC_VIRTUAL_MEDIA_MAX_CONNECTIONS) {
        KRT_LOG_ERROR(QStringLiteral("Unable to mount QLB because Vsk virtual media is busy"));
        tellFailure(QStringLiteral("Unable to mount QLB because Vsk virtual media is busy"));
        return mounted;
    }
    if (mounted != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Unable to mount QLB"));
        tellFailure(QStringLiteral("Unable to mount QLB"));
        return mounted;
    }
    // From here on no branch returns early, so the dismount below is reached whether the file is
    // missing, faulty or applied.
    int result = RC_SUCCESS;
    const QString path = settingsFileOf(mountPoint);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        printUserMessage(QStringLiteral("Config file %1 does not exist in QLB").arg(path), true, true, MSG_ERROR, 0);
    else
        result = applySettingsFile(path);
    KRT_LOG_INFO(QStringLiteral("Dismounting ISO\n"));
    // A failed dismount is only logged; the result of the settings stands.
    if (mounter.disMount(false, MEDIA_TYPE_DVD) != RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Dismounting ISO failed\n"));
    return result;
}

// Quiet as the command is, a failure that ends it says why on the command
// line.
void CImportConfigFromQLBCommandExecutor::tellFailure(const QString& text)
{
    if (!m_serviceMode)
        CGlobal::printOnConsole(text, true);
}

QString CImportConfigFromQLBCommandExecutor::settingsFileOf(const QString& mountPoint)
{
    // Two layouts are tried: the packages folder right under the mount point, then the one nested
    // below STAGE_ZK_DIR. The second is not tested here; if it is missing too, the listing is
    // empty and so is the returned path.
    QString packages = mountPoint + QLatin1Char('/') + STAGE_PACKAGES_DIR;
    if (!QFileInfo(packages).isDir())
        packages = mountPoint + QLatin1Char('/') + STAGE_ZK_DIR + QLatin1Char('/') + STAGE_SWPACKAGES_DIR;
    const QStringList folders = QDir(packages).entryList(QStringList{IMPORT_QLB_SETTINGS_FOLDER_PATTERN},
                                                         QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (folders.isEmpty())
        return QString();
    // The path is built without testing the file itself; execute does that with isFile.
    return packages + QLatin1Char('/') + folders.first() + QLatin1Char('/') + IMPORT_QLB_SETTINGS_FILE;
}

// A faulty file applies nothing and does not fail the command: the
// self-update goes on with the settings it has.
int CImportConfigFromQLBCommandExecutor::applySettingsFile(const QString& path)
{
    QList<QSharedPointer<CHIntent>> records;
    if (!readConfigFileContents(path, records)) {
        printUserMessage(m_reader.readFailure(path), true, true, MSG_ERROR, 0);
        return RC_SUCCESS;
    }
    // Both filters must run before apply, which passes on whatever the list holds: entries that
    // are no user settings go first, then a masked baseline URI.
    CImportConfigReader::keepUserKeys(records);
    CImportConfigReader::dropMaskedBaselineUri(records);
    return CImportConfigReader::apply(*this, *mp_set, records);
}

bool CImportConfigFromQLBCommandExecutor::readConfigFileContents(QString path, QList<QSharedPointer<CHIntent>>& records)
{
    // The silent argument is false whatever the command's own silence is, so refusals by the value
    // rules are not muted.
    return m_reader.read(path, records, false);
}

bool CImportConfigFromQLBCommandExecutor::isConfigParameterNameValid(QString name, int& id)
{
    return m_reader.isNameValid(name, id);
}

bool CImportConfigFromQLBCommandExecutor::isConfigParameterValueValid(int id, QString& value)
{
    return m_reader.isValueValid(id, value, false);
}
