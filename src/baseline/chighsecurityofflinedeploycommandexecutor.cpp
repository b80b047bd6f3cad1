/*
 * The command runs as one straight line in execute(): the mode gate, the busy check, the search
 * for the floppy, the parse of the install set into entries, the filter on their names, the copy
 * into staging and the pass that logs each component. Every step before that pass can end the run
 * with a message and RC_FAILURE. The helpers are static and hand entries on by reference or value,
 * so the offline flag is the one member the class adds. plainEntries must run before copyPackages
 * and deployEntries, because both join the names to a folder without checking them again.
 */
#include "chighsecurityofflinedeploycommandexecutor.h"

#include "baselineconstants.h"
#include "causereport.h"
#include "ccomponentrun.h"
#include "chintent.h"
#include "cisomounter.h"
#include "constants.h"
#include "cstagecommandexecutor.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logmacro.h"
#include "plainfilename.h"
#include "words.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The item when it is for this agent and names a complete entry.
bool entryOfItem(const CHIntent& item, InstallSetEntry& entry)
{
    bool agentsOk = false;
    bool commandOk = false;
    const QStringList agents = item.gsl(INSTALLSET_UPDATABLE_BY, agentsOk);
    const QString command = item.gs(INSTALLSET_COMMAND, commandOk);
    // Exactly one agent is accepted: an item that lists this agent beside a second one is skipped,
    // and so is an item with an empty agent list.
    if (!commandOk || !agentsOk || agents.size() != 1 || !sameWord(agents.first(), INSTALLSET_AGENT)
        || !sameWord(command, INSTALLSET_APPLY_UPDATE))
        return false;
    bool nameOk = false;
    bool parametersOk = false;
    bool waitOk = false;
    entry.fileName = item.gs(INSTALLSET_FILENAME, nameOk);
    entry.executionParameters = item.gs(INSTALLSET_EXECUTION_PARAMETERS, parametersOk);
    const QString wait = item.gs(INSTALLSET_WAIT_TIME_SECONDS, waitOk);
    // Text that is not a whole decimal number becomes 0, so "30" waits 30 seconds while "30s"
    // keeps the item but gives no wait.
    entry.waitTimeSeconds = wait.toInt(nullptr, 10);
    // The three members must all be present. On false the entry may already be partly filled, so
    // the caller has to drop it.
    return nameOk && parametersOk && waitOk;
}

} // namespace

CHighSecurityOfflineDeployCommandExecutor::CHighSecurityOfflineDeployCommandExecutor(bool serviceFlag, bool quietFlag,
                                                                                     CRISInterface& iface,
                                                                                     bool offlineEnvironment)
    : CCommandExecutor(serviceFlag, quietFlag, &iface), m_offlineEnvironment(offlineEnvironment)
{}

CHighSecurityOfflineDeployCommandExecutor::~CHighSecurityOfflineDeployCommandExecutor() = default;

bool CHighSecurityOfflineDeployCommandExecutor::isCommandAllowed()
{
    if (m_offlineEnvironment)
        return true;
    printUserMessage(QStringLiteral("This command is not supported; it is supported only in offline mode"), true, true,
                     MSG_ERROR, 0);
    return false;
}

int CHighSecurityOfflineDeployCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // The refusal text doubles as the flag: empty means staging may go on. It is asked before the
    // floppy is looked for, so a busy system sees no copy at all.
    const QString busy = CComponentRun::stagingRefusal();
    if (!busy.isEmpty()) {
        printUserMessage(busy, true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    QString floppy;
    CISOMounter::findFloppyMountedPath(floppy, {INSTALLSET_FILE_NAME});
    if (floppy.isEmpty()) {
        printUserMessage(QStringLiteral("Unable to detect floppy mount location"), true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    KRT_LOG(INFO, QStringLiteral("Floppy mounted at %1").arg(floppy), CLogger::CATEGORY_SERVICE);

    const QString installSet = QDir(floppy).absoluteFilePath(INSTALLSET_FILE_NAME);
    QList<InstallSetEntry> entries;
    getComponentListFromInstallSet(installSet, entries);
    // An unreadable file, text that does not parse, a missing sequence and a list without one
    // accepted item all look the same here: an empty list. The file is read a second time just to
    // put its content in the log, and if that read fails too only the user message remains.
    if (entries.isEmpty()) {
        QString text;
        if (CGlobal::readFromFile(text, installSet))
            KRT_LOG_ERROR(
                QStringLiteral("No component found in installset.json or error while parsing file; file content: %1")
                    .arg(text));
        printUserMessage(QStringLiteral("No component found in %1, or it could not be read").arg(installSet), true,
                         true, MSG_ERROR, 0);
        return RC_FAILURE;
    }

    const QList<InstallSetEntry> plain = plainEntries(entries);
    // The existence of the first folder alone decides. The two are never merged, so a package
    // found only in the second folder is not seen while the first exists.
    const QString source = QDir(OFFLINE_BOOT_PACKAGES).exists() ? OFFLINE_BOOT_PACKAGES : OFFLINE_BOOT_SWPACKAGES;
    QString refusal;
    if (!copyPackages(source, OFFLINE_STAGING_DIRECTORY, plain, refusal)) {
        // Logged already.
        printUserMessage(refusal, true, true, MSG_TEXT, 0);
        printUserMessage(QStringLiteral("Unable to copy folder"), true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    deployEntries(OFFLINE_STAGING_DIRECTORY, plain);
    printUserMessage(QStringLiteral("The offline high-security deployment is not taken on this platform: the "
                                    "packages were copied to %1 and nothing was installed")
                         .arg(OFFLINE_STAGING_DIRECTORY),
                     true, true, MSG_ERROR, 0);
    return RC_FAILURE;
}

void CHighSecurityOfflineDeployCommandExecutor::deployEntries(const QString& stagingDirectory,
                                                              const QList<InstallSetEntry>& entries)
{
    const QDir staging(stagingDirectory);
    for (const InstallSetEntry& entry : entries) {
        // This catches the packages that copyPackages passed over because the source had no such
        // file. The skip also leaves out the entry's wait.
        if (!QFileInfo::exists(staging.absoluteFilePath(entry.fileName))) {
            KRT_LOG_ERROR(QStringLiteral("Component %1 do not exist in the staging directory").arg(entry.fileName));
            continue;
        }
        // The split keeps empty parts: "-a  -b" with two blanks gives "-a", "" and "-b", and an
        // empty text gives one empty parameter.
        deployComponent(stagingDirectory, entry.fileName, entry.executionParameters.split(QLatin1Char(' ')));
        // The install set counts in seconds and the call gets the thousandfold, so 30 becomes
        // 30000. Zero and negative values do not wait.
        if (entry.waitTimeSeconds > 0)
            CGlobal::timeToWait(entry.waitTimeSeconds * 1000);
    }
}

// The names come from the floppy: each is taken as one literal file name,
// never as a filter or a path, so a wildcard cannot widen the copy and a
// folder part cannot leave the package folder.
QList<InstallSetEntry> CHighSecurityOfflineDeployCommandExecutor::plainEntries(const QList<InstallSetEntry>& entries)
{
    QList<InstallSetEntry> plain;
    for (const InstallSetEntry& entry : entries) {
        // Inside the class this name means the member below, which is stricter than the free
        // function because it also refuses wildcards.
        if (isPlainFileName(entry.fileName))
            plain.append(entry);
        else
            KRT_LOG_ERROR(QStringLiteral("Refusing the install set's file name \"%1\": only a plain file name is taken")
                              .arg(entry.fileName));
    }
    return plain;
}

// Each name once, copied under its own name; a package the source lacks is
// left to the check before its deployment.
bool CHighSecurityOfflineDeployCommandExecutor::copyPackages(const QString& source, const QString& target,
                                                             const QList<InstallSetEntry>& entries, QString& refusal)
{
    // A missing source returns before the target is prepared, so the target stays untouched and
    // the refusal text stays empty.
    if (!QDir(source).exists())
        return false;
    QString reason;
    if (!CStagingFolder::prepare(target, reason)) {
        refusal = QStringLiteral("Staging directory refused: %1").arg(reason);
        CCauseReport::report(CStagingFolder::causeTopic(), refusal);
        return false;
    }
    QSet<QString> copied;
    for (const InstallSetEntry& entry : entries) {
        const QString from = QDir(source).filePath(entry.fileName);
        // A repeated name is copied once, but its second entry stays in the list, so deployEntries
        // still handles it twice. Names are compared in exact case. A folder that bears a
        // package's name is not a file and is passed over.
        if (copied.contains(entry.fileName) || !QFileInfo(from).isFile())
            continue;
        // The first failed copy ends the whole step; files copied before it stay in the target.
        if (!CGlobal::copyFile(from, QDir(target).filePath(entry.fileName), true))
            return false;
        copied.insert(entry.fileName);
    }
    return true;
}

bool CHighSecurityOfflineDeployCommandExecutor::isPlainFileName(const QString& name)
{
    // The literal holds five characters: the backslash, the asterisk, the question mark and both
    // square brackets.
    static const QString kRefused = QStringLiteral("\\*?[]");
    // The leading colons pick the free function. Without them the method would call itself without
    // end.
    if (!::isPlainFileName(name))
        return false;
    for (const QChar c : name) {
        if (kRefused.contains(c))
            return false;
    }
    return true;
}

void CHighSecurityOfflineDeployCommandExecutor::getComponentListFromInstallSet(QString installSetPath,
                                                                               QList<InstallSetEntry>& entries)
{
    QString text;
    if (!CGlobal::readFromFile(text, installSetPath))
        return;
    componentsOfInstallSet(text, entries);
}

void CHighSecurityOfflineDeployCommandExecutor::componentsOfInstallSet(const QString& text,
                                                                       QList<InstallSetEntry>& entries)
{
    // On every early return the list is left as the caller passed it, which is how execute() comes
    // to see an empty one.
    const QSharedPointer<CHIntent> document = CHIntent::toHIntentFromJson(text);
    if (!document)
        return;
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> items = document->ghl(INSTALLSET_SEQUENCE, ok);
    if (!ok)
        return;
    for (const QSharedPointer<CHIntent>& item : items) {
        // A fresh entry for each item keeps values left by a refused item out of the next one.
        InstallSetEntry entry;
        if (item && entryOfItem(*item, entry))
            entries.append(entry);
    }
}

void CHighSecurityOfflineDeployCommandExecutor::deployComponent(QString stagingDirectory, QString fileName,
                                                                QStringList parameters)
{
    Q_UNUSED(stagingDirectory);
    KRT_LOG(INFO,
            QStringLiteral("Deploying component (%1) with parameters (%2)")
                .arg(fileName, parameters.join(QLatin1Char(' '))),
            CLogger::CATEGORY_SERVICE);
}
