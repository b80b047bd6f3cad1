// Provider migration: a registration made by another version is replaced
// and its settings carried over; an offline-mode installation on a normal
// environment is brought back online. And the rule for which settings
// backups may be read at all.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "constants.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include <sys/stat.h>

namespace {

const uid_t ROOT_UID = 0;

QString engineTmpFile(const QString& name)
{
    return CGlobal::g_engineTmpDir.canonicalPath() + QLatin1Char('/') + name;
}

// Root's own and writable by nobody else; a file must be a regular one.
bool ownedByRootOnly(const QString& path, bool folder)
{
    struct stat info
    {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const bool rightKind = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    return rightKind && info.st_uid == ROOT_UID && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool CRIZEREDApplication::isTrustedBackup(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink())
        return false;
    const QString folder = file.absoluteDir().canonicalPath();
    if (!folder.isEmpty() && ownedByRootOnly(folder, true) && ownedByRootOnly(file.absoluteFilePath(), false))
        return true;
    KRT_LOG_WARN(QStringLiteral("Ignoring settings backup %1: it or its folder is not root's own, or others "
                                "may write it")
                     .arg(path));
    return false;
}

int CRIZEREDApplication::migrateProvider(bool service)
{
    const QString type = m_risInterface.getZKKRTProviderType();
    if (type.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Could not read provider type from VSK"));
        return RC_FAILURE;
    }
    if (type.contains(KRT_VERSION_DOTTED) || type.contains(KRT_VERSION_UNDERSCORED))
        return bringOfflineModeOnline(service);
    return replaceOtherVersionProvider(service);
}

int CRIZEREDApplication::replaceOtherVersionProvider(bool service)
{
    const bool selfUpdate = m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    KRT_LOG_INFO(QStringLiteral("Self Update flag on RIS is %1").arg(selfUpdate ? 1 : 0));
    QDir().mkpath(ENGINE_TMP_DIR);
    // The pages go with the registration: what a faulty or missing backup
    // cannot give comes from their export, never from the initial values.
    const bool exported = exportLivePages(service, m_risInterface,
                                          selfUpdate ? SELF_UPDATE_BACKUP_FILE : MIGRATION_EXPORT_FILE, selfUpdate);

    KRT_LOG_INFO(QStringLiteral("Provider Migration: Removing KRT external provider"));
    const RetCode removed = m_adapter.deregisterRIZeredNS();
    if (removed != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Failed to remove the KRT external Provider"));
        return removed;
    }
    KRT_LOG_INFO(QStringLiteral("Successfully removed KRT external Provider"));
    for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, RIZERED_SYSTEM_INVENTORY_NS})
        m_risInterface.unInitialize(ns);

    KRT_LOG_INFO(QStringLiteral("Importing settings from backup"));
    // During a self-update its backup is the export of the pages itself.
    return importReplacedSettings(service, exported && !selfUpdate ? engineTmpFile(MIGRATION_EXPORT_FILE) : QString());
}

int CRIZEREDApplication::importReplacedSettings(bool service, const QString& liveExport)
{
    const QString selfUpdateBackup = engineTmpFile(SELF_UPDATE_BACKUP_FILE);
    const bool fromSelfUpdate = isTrustedBackup(selfUpdateBackup);
    const int result =
        importSettingsEachEntry(service, m_risInterface, m_adapter, m_offlineEnvironment,
                                fromSelfUpdate ? selfUpdateBackup : engineTmpFile(SETTINGS_BACKUP_FILE), liveExport);
    if (fromSelfUpdate) {
        m_risInterface.setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
        // Once imported it would win every later migration.
        if (result == RC_SUCCESS)
            QFile::remove(selfUpdateBackup);
    }
    if (liveExport.isEmpty())
        return result;
    // Once imported it has served: a later migration exports the pages it
    // replaces. Else it is what is left of them.
    if (result == RC_SUCCESS)
        QFile::remove(liveExport);
    else
        KRT_LOG_WARN(
            QStringLiteral("Keeping %1: the settings of the replaced pages, for krt -importconfig").arg(liveExport));
    return result;
}

int CRIZEREDApplication::bringOfflineModeOnline(bool service)
{
    const QString mode = m_risInterface.getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG);
    if (m_offlineEnvironment || mode.compare(OPERATION_MODE_OFFLINE, Qt::CaseInsensitive) != 0)
        return RC_FAILURE;

    const QString backup = engineTmpFile(SETTINGS_BACKUP_FILE);
    if (isTrustedBackup(backup)) {
        KRT_LOG_INFO(QStringLiteral("Importing settings from backup"));
        m_risInterface.setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, REQUEST_STATE_IDLE);
        const int result =
            importSettingsFromBackup(service, m_risInterface, m_adapter, m_offlineEnvironment, backup, false);
        if (result == RC_SUCCESS)
            m_risInterface.setString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG, OPERATION_MODE_ONLINE);
        return result;
    }

    CRIZeredNS root;
    if (m_adapter.initRIZeredNS(root) != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to initiate RIZeredNS"));
        return RC_FAILURE;
    }
    CRIZeredSettingsNS settings;
    if (m_adapter.initRIZeredSettingsNS(settings) != RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Failed to initiate RIZeredSettingsNS"));
    return RC_FAILURE;
}

// A self-update keeps everything, the internal entries and the inventory
// too; another migration what the settings backup holds, by the export's own
// rules for the version whose pages these are.
// A failed export does not stop the migration.
bool CRIZEREDApplication::exportLivePages(bool service, CRISInterface& risInterface, const QString& file,
                                          bool includeInventory)
{
    try {
        return CCommandExecutorFactory::formExportConfigCommandExecutorObject(service, true, file, risInterface,
                                                                              includeInventory)
                   ->execute()
               == RC_SUCCESS;
    } catch (const std::exception& error) {
        KRT_LOG_WARN(QStringLiteral("The pages about to be replaced could not be exported: %1")
                         .arg(QString::fromUtf8(error.what())));
    }
    return false;
}

// The installation's own export, apart from the migration's, which a failed
// migration keeps for the administrator.
QString CRIZEREDApplication::exportReplacedPages(bool service, CRISInterface& risInterface, CRISAdapter& adapter)
{
    if (!adapter.doesZKKRTNameSpaceExists())
        return QString();
    QDir().mkpath(ENGINE_TMP_DIR);
    return exportLivePages(service, risInterface, REGISTRATION_EXPORT_FILE, false)
               ? engineTmpFile(REGISTRATION_EXPORT_FILE)
               : QString();
}
