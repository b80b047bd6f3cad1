// Installation and removal of the service files. The files are copied and
// removed directly and systemctl runs without a shell; as with the shell
// commands these replace, success is judged by the files alone.
#include "crizeredlinuxservicemanager.h"

#include "global.h"
#include "logmacro.h"
#include "servicemanagerconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// In milliseconds: one minute for a systemctl call.
const int kSystemctlWaitMs = 60000;
// Equals mode 0755: the owner may change the script, everyone may read and run it.
const QFileDevice::Permissions kScriptMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther;

} // namespace

// Follows links in its first test, so a link whose target is gone would count as absent; the
// second test catches it. Both copying and removal need to see such leftovers.
bool CRIZeredLinuxServiceManager::present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Keeps the source's file name and expects the folder to end in a slash, because the two are
// simply joined. With executable false the mode is left as the copy made it.
bool CRIZeredLinuxServiceManager::copyInto(const QString& source, const QString& folder, bool executable)
{
    const QString target = folder + QFileInfo(source).fileName();
    // Whatever stands there goes first, a link too: never write through it.
    if (present(target))
        QFile::remove(target);
    // QFile::copy does not overwrite, so if the old target could not be removed the copy fails
    // here and the old file stays.
    if (!QFile::copy(source, target))
        return false;
    return !executable || QFile::setPermissions(target, kScriptMode);
}

void CRIZeredLinuxServiceManager::runSystemctl(const QString& action)
{
    // The unit is named by its full installed path. The outcome is not passed on, which is why the
    // installers look at the files instead.
    CGlobal::runProcess(QString(), SYSTEMCTL_PROGRAM, {action, SERVICE_SYSTEMD_UNIT_DIR + SERVICE_UNIT_NAME},
                        kSystemctlWaitMs);
}

// The boot makes the default staging folder's parent root's before any other
// user can take that name in /tmp; the service runs without it all the same.
void CRIZeredLinuxServiceManager::installTmpfilesEntry()
{
    const QString entry = SERVICE_SOURCE_DIR + SERVICE_TMPFILES_NAME;
    // A missing entry only earns a warning and a failed copy only a log line; neither changes the
    // result of the installation.
    if (!QFile::exists(entry)) {
        KRT_LOG_WARN(QStringLiteral("KRT tmpfiles.d entry is not present in %1").arg(SERVICE_SOURCE_DIR));
        return;
    }
    // Creates just the last folder level; when it exists already the call fails without harm, so
    // its result is not looked at.
    QDir().mkdir(SERVICE_TMPFILES_DIR);
    if (!copyInto(entry, SERVICE_TMPFILES_DIR, false))
        KRT_LOG_ERROR(QStringLiteral("KRT tmpfiles.d entry %1 copy to %2 failed").arg(entry, SERVICE_TMPFILES_DIR));
}

int CRIZeredLinuxServiceManager::installService(QString programPath)
{
    Q_UNUSED(programPath);
    // The same host check decides here, in the removal and in installedScript, so all three must
    // keep agreeing on the folder.
    return checkLinuxOSVersion() ? installSystemd() : installSysV();
}

int CRIZeredLinuxServiceManager::unInstallService()
{
    return checkLinuxOSVersion() ? unInstallSystemd() : unInstallSysV();
}

int CRIZeredLinuxServiceManager::installSysV()
{
    const QString source = SERVICE_SOURCE_DIR + SERVICE_SCRIPT_NAME;
    if (!QFile::exists(source)) {
        KRT_LOG_INFO(QStringLiteral("KRT init script is not present in %1").arg(SERVICE_SOURCE_DIR));
        return 1;
    }
    // The result is ignored in favour of the test below, so a script that was copied but could not
    // be given its mode still counts as installed.
    copyInto(source, SERVICE_SYSV_DIR, true);
    if (QFile::exists(SERVICE_SYSV_DIR + SERVICE_SCRIPT_NAME))
        return 0;
    KRT_LOG_INFO(QStringLiteral("KRT init script name krtd copy to /etc/init.d directory failed\n"));
    return 1;
}

int CRIZeredLinuxServiceManager::installSystemd()
{
    const QString script = SERVICE_SOURCE_DIR + SERVICE_SCRIPT_NAME;
    const QString unit = SERVICE_SOURCE_DIR + SERVICE_UNIT_NAME;
    // Only the unit is required up front. If the script is missing from the source folder,
    // copyInto removes the old installed one and copies nothing, and the check at the end then
    // answers 1.
    if (!QFile::exists(unit)) {
        KRT_LOG_ERROR(QStringLiteral("KRT service script is not present in %1").arg(SERVICE_SOURCE_DIR));
        return 1;
    }
    QDir().mkdir(SERVICE_SYSTEMD_SCRIPT_DIR);
    QDir().mkdir(SERVICE_SYSTEMD_UNIT_DIR);
    copyInto(script, SERVICE_SYSTEMD_SCRIPT_DIR, true);
    copyInto(unit, SERVICE_SYSTEMD_UNIT_DIR, false);
    installTmpfilesEntry();
    // Must follow the copying, because systemctl is given the path of the unit just installed.
    runSystemctl(SYSTEMCTL_ENABLE);
    if (QFile::exists(SERVICE_SYSTEMD_SCRIPT_DIR + SERVICE_SCRIPT_NAME)
        && QFile::exists(SERVICE_SYSTEMD_UNIT_DIR + SERVICE_UNIT_NAME))
        return 0;
    KRT_LOG_ERROR(QStringLiteral("KRT init script name krtd and krt.service copy to /lib/systemd/scripts/ and  "
                                 "/usr/lib/systemd/system/ directory failed\n"));
    return 1;
}

int CRIZeredLinuxServiceManager::unInstallSysV()
{
    const QString script = SERVICE_SYSV_DIR + SERVICE_SCRIPT_NAME;
    // The script stands for the whole installation: without it nothing is removed and the answer
    // is 0.
    if (!present(script))
        return 0;
    // The script comes last in the list, so a removal cut short among the links still finds it on
    // the next run and goes through the links again.
    for (const QString& link : {SERVICE_RC3_DIR + SERVICE_START_LINK, SERVICE_RC5_DIR + SERVICE_START_LINK,
                                SERVICE_RC6_DIR + SERVICE_KILL_LINK, script})
        CGlobal::deleteFile(link);
    if (!present(script))
        return 0;
    KRT_LOG_INFO(QStringLiteral("KRT Failed to delete krtd\n"));
    return 1;
}

int CRIZeredLinuxServiceManager::unInstallSystemd()
{
    const QString script = SERVICE_SYSTEMD_SCRIPT_DIR + SERVICE_SCRIPT_NAME;
    const QString unit = SERVICE_SYSTEMD_UNIT_DIR + SERVICE_UNIT_NAME;
    // Done while the unit file is still in place, as the command names it by path.
    runSystemctl(SYSTEMCTL_DISABLE);
    CGlobal::deleteFile(script);
    CGlobal::deleteFile(unit);
    CGlobal::deleteFile(SERVICE_TMPFILES_DIR + SERVICE_TMPFILES_NAME);
    // The tmpfiles.d entry is left out of this test, so failing to delete it does not fail the
    // removal.
    if (!present(script) && !present(unit))
        return 0;
    KRT_LOG_INFO(QStringLiteral("KRT Failed to delete krtd and krt.service\n"));
    return 1;
}
