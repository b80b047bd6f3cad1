/*
 * Runs the update tool for staging and for verification and reads the combined report it leaves in
 * m_toolPath. stage() and verify() both go through runWithInputFile, and readComponentsfromXML
 * follows only when the run result promises a report. The reader keeps its findings in members:
 * m_components, the two dependency flags and the lists of failed components, from which the
 * inventory is later built. Causes of failure go to m_reportProblem and m_runProblem.
 * markNotInEffect and notInEffect work on m_components, so they describe the latest report that
 * filled it.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "chintent.h"
#include "constants.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

typedef QList<QSharedPointer<CHIntent>> HIntentList;

// 3600000 ms are one hour. stage() takes its limit from the caller instead.
const int kVerifyTimeoutMs = 3600000;
// Replaces the run result when the tool finished but its report could not be used. It lies outside
// the values leftAReport accepts, so it cannot be mistaken for one of them.
const int kReportNotRead = 5;

QString text(const CHIntent& record, const QString& member)
{
    bool ok = false;
    return record.gs(member, ok);
}

// The runs whose report is worth reading: success, reboot needed, up to date.
bool leftAReport(int runResult)
{
    // With another value, such as 1, stage() returns the result unchanged and verify() makes sure
    // that m_runProblem has a text.
    return runResult == 0 || runResult == 2 || runResult == 3 || runResult == 4;
}

QStringList reportFiles(const QDir& directory, const QString& filter)
{
    return directory.entryList(QStringList(filter), QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// The failed_dependency texts of a failed-dependency component, joined.
QString failedDependencyReason(CHIntent& component)
{
    bool ok = false;
    const QSharedPointer<CHIntent> list = component.gh(BXM_REPORT_FAILED_DEPENDENCY_LIST, ok);
    if (!list)
        return QString();
    // The member is turned into a list before it is read as one. This changes the component
    // itself, which is why it is not taken as const.
    list->changeBasicToList(BXM_REPORT_FAILED_DEPENDENCY);
    return list->gsl(BXM_REPORT_FAILED_DEPENDENCY, ok).join(BXM_REPORT_REASON_SEPARATOR);
}

} // namespace

// Reads the children of one name as a list, after turning the member into one. The parent is
// altered by this, so it cannot be const.
QList<QSharedPointer<CHIntent>> CZKBXMAdapter::elementsOf(CHIntent& parent, const QString& name)
{
    parent.changeBasicToList(name);
    bool ok = false;
    return parent.ghl(name, ok);
}

// Gives a path only when exactly one report matches: none gives an empty string, one gives its
// absolute path and two give an empty string again. The caller turns the empty string into
// m_reportProblem.
QString CZKBXMAdapter::combinedReportPath()
{
    const QString filter = m_debranded ? BXM_COMBINED_REPORT_PATTERN_DEBRANDED : BXM_COMBINED_REPORT_PATTERN;
    QDir directory(m_toolPath);
    QStringList found = reportFiles(directory, filter);
    if (m_offlineEnvironment && !found.isEmpty()
        && !QFileInfo(directory.absolutePath() + QLatin1Char('/') + found.first()).isFile()) {
        KRT_LOG_INFO(QStringLiteral("The combined report xml file was not found in default path checking in "
                                    "/tmp/ZKBXM/localhost path as well"));
        directory = QDir(ZKBXM_TEMP_LOCATION_LINUX);
        found = reportFiles(directory, filter);
    }
    // With several reports there is no telling which one belongs to this run, so none is picked.
    // removeEarlierReports keeps verify() from ending up here because of old files.
    if (found.size() > 1) {
        KRT_LOG_ERROR(QStringLiteral("There are multiple reports found, Staging will fail."));
        return QString();
    }
    if (found.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("The combined report xml file does not exists in %1\n").arg(m_toolPath));
        return QString();
    }
    const QFileInfo report(directory.absolutePath() + QLatin1Char('/') + found.first());
    if (!report.isFile()) {
        KRT_LOG_INFO(QStringLiteral("The combined report xml file does not exist"));
        return QString();
    }
    return report.absoluteFilePath();
}

// Returns 1 when there is no readable report and 0 otherwise, including when nothing needs
// installing. nothingToInstall is set only on the way to 0, so callers should look at it only
// then. With verifyMode the records are checked for storage drivers; without it they get their
// types and are searched for the self package.
int CZKBXMAdapter::readComponentsfromXML(QList<QSharedPointer<CHIntent>>& components, bool& selfPackage,
                                         QString& selfPackageFile, bool& nothingToInstall, bool verifyMode)
{
    components.clear();
    m_reportProblem.clear();
    const QString path = combinedReportPath();
    if (path.isEmpty()) {
        m_reportProblem =
            QStringLiteral("The update-manager tool left no single combined report in %1").arg(m_toolPath);
        return 1;
    }
    KRT_LOG_INFO(QStringLiteral("Reading the report xml file %1").arg(path));
    const QSharedPointer<CHIntent> report = CHIntent::toHIntentFromNormalXMLFile(path);
    if (!report) {
        KRT_LOG_INFO(QStringLiteral("Error in reading the mapping file %1").arg(path));
        m_reportProblem = QStringLiteral("The update-manager tool's combined report %1 could not be read").arg(path);
        return 1;
    }
    const QSharedPointer<CHIntent> needsInstall =
        report->getTreePathHIntent({BXM_REPORT_UPDATE_TO_BE_APPLIED, BXM_REPORT_SYSTEM, BXM_REPORT_NEEDS_INSTALL});
    // A report without this section is a valid outcome and not an error: the system is up to date,
    // so the result is 0.
    if (!needsInstall) {
        nothingToInstall = true;
        KRT_LOG_INFO(QStringLiteral("needs to install components is empty in the combined report"));
        return 0;
    }
    nothingToInstall = false;
    m_components = elementsOf(*needsInstall, BXM_REPORT_COMPONENT);
    // Has to run before the copy into components, so that a package dropped here reaches neither
    // the caller nor the later inventory.
    removeKRTComponents(m_components);
    if (m_components.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("There are no needs install components in the combined report"));
    } else {
        // The copied list points to the same record objects. Types that typeFromInventory adds to
        // m_components below therefore show up in the caller's list as well.
        components = m_components;
        // The flag was set to false above, and only a lone storage driver turns it back to true
        // here.
        if (verifyMode)
            VerificationFailedCompCheck(nothingToInstall);
        else
            typeFromInventory(*report, selfPackage, selfPackageFile);
    }
    // The flags sit on the system node, one level above the needs-install section read before, so
    // this path is one step shorter.
    const QSharedPointer<CHIntent> system =
        report->getTreePathHIntent({BXM_REPORT_UPDATE_TO_BE_APPLIED, BXM_REPORT_SYSTEM});
    if (system) {
        bool ok = false;
        m_hasFailedDependencies = system->gb(BXM_REPORT_HAS_FAILED_DEPENDENCIES, ok);
        m_hasOmittedComponents = system->gb(BXM_REPORT_HAS_OMITTED_COMPONENTS, ok);
    } else {
        KRT_LOG_INFO(QStringLiteral("The content inside %1 tag is empty").arg(BXM_REPORT_SYSTEM));
    }
    // The failed components are in a separate part of the report and are read only when the flag
    // just taken from it says there are some.
    if (m_hasFailedDependencies)
        readFailedDependencies(*report, path);
    return 0;
}

// Fills in the component types from the report's inventory section, matched by file name, and
// finds the first record that is a KRT package. modifyListToInventoryRISFormat later counts
// software and firmware by these types. A record without a match keeps whatever type it had.
void CZKBXMAdapter::typeFromInventory(CHIntent& report, bool& selfPackage, QString& selfPackageFile)
{
    QHash<QString, QString> types;
    bool ok = false;
    const QSharedPointer<CHIntent> inventory = report.gh(BXM_REPORT_INVENTORY, ok);
    if (!inventory) {
        KRT_LOG_INFO(QStringLiteral("There are no components in inventory report"));
    } else {
        for (const QSharedPointer<CHIntent>& component : elementsOf(*inventory, BXM_REPORT_COMPONENT)) {
            bool hasFile = false;
            bool hasType = false;
            const QString file = component->gs(BXM_COMPONENT_FILENAME, hasFile);
            const QString type = component->gs(BXM_COMPONENT_TYPE, hasType);
            // A component counts only with both a file name and a type, so the map holds no
            // half-read pairs that could overwrite a record's type.
            if (hasFile && hasType)
                types.insert(file, type);
        }
    }
    for (const QSharedPointer<CHIntent>& record : m_components) {
        const QString file = text(*record, BXM_COMPONENT_FILENAME);
        if (types.contains(file))
            record->amm(BXM_COMPONENT_TYPE, types.value(file));
        // The flag stops the search after the first hit: with two KRT packages the file of the
        // first is reported. A caller must pass false, since true on entry suppresses the search
        // altogether.
        if (!selfPackage && text(*record, BXM_COMPONENT_NAME).contains(BXM_KRT_PACKAGE_NAME_TAG, Qt::CaseInsensitive)) {
            selfPackage = true;
            selfPackageFile = file;
        }
    }
}

// Collects the components whose dependencies failed, with the members renamed to those of the
// inventory. A missing section is logged and leaves both lists unchanged.
void CZKBXMAdapter::readFailedDependencies(CHIntent& report, const QString& path)
{
    const QSharedPointer<CHIntent> system =
        report.getTreePathHIntent({BXM_REPORT_FAILED_DEPENDENCIES, BXM_REPORT_SYSTEM});
    if (!system) {
        KRT_LOG_INFO(QStringLiteral("Failed to read failed dependency components from report xml file %1").arg(path));
        return;
    }
    const HIntentList failed = elementsOf(*system, BXM_REPORT_COMPONENT);
    KRT_LOG_INFO(QStringLiteral("Reading %1 number of failed dependency components").arg(failed.size()));
    for (const QSharedPointer<CHIntent>& component : failed) {
        // A new record is made instead of changing the report's component, because the inventory
        // uses its own member names.
        const QSharedPointer<CHIntent> record(new CHIntent(BXM_REPORT_COMPONENT));
        const QString reason = failedDependencyReason(*component);
        record->amm(INVENTORY_FILE_NAME, text(*component, BXM_COMPONENT_FILENAME));
        record->amm(INVENTORY_NAME, text(*component, BXM_COMPONENT_NAME));
        record->amm(INVENTORY_VERSION_IN_BASELINE, text(*component, BXM_COMPONENT_VERSION));
        record->amm(INVENTORY_FAILED_DEPENDENCY_REASON, reason);
        m_failedDependencyComponents.append(record);
        // The whole joined reason is compared, ignoring case. A matching record is put on both
        // lists as the same shared object, and its presence on the second makes
        // getInventoryResults return the security failure code.
        if (reason.compare(BXM_SIGNATURE_FAILURE_REASON, Qt::CaseInsensitive) == 0)
            m_verificationFailedComponents.append(record);
    }
}

// Shared by stage() and verify(). The arguments and the input text are taken by value, so what is
// added here does not reach the caller. The order is fixed: the text must be complete before it is
// encrypted, and the key from that step is needed to start the tool.
int CZKBXMAdapter::runWithInputFile(const QString& operation, const QString& inputFile, QStringList arguments,
                                    QString inputText, int timeoutMs, const QString& rootPath)
{
    inputText += prepareInputFileContents(operation);
    QString key;
    // A file that was not written shows up as the tool's own failure.
    createEncryptedInputFile(inputText, inputFile, key);
    getCommandArgList(arguments, inputFile, operation);
    return runZKBXM(arguments, timeoutMs, key, rootPath);
}

// Returns the tool's run result, or 5 when the run should have left a report but none could be
// read. A staging run that returned 0 with two matching reports therefore ends as 5. Components
// and self package are filled only from a report that was read.
int CZKBXMAdapter::stage(QList<QSharedPointer<CHIntent>>& components, bool& selfPackage, QString& selfPackageFile,
                         int timeoutMs)
{
    logEntry("stage");
    QStringList arguments;
    QString inputText;
    // Comes first because it can add to both the arguments and the input text, which are then
    // handed on as copies.
    updateTPMFlag(arguments, inputText);
    int result = runWithInputFile(ZKBXM_OPERATION_STAGE, QDir(m_toolPath).absoluteFilePath(ZKBXM_INPUT_FILENAME_STAGE),
                                  arguments, inputText, timeoutMs, m_sourcePath);
    if (leftAReport(result)) {
        bool nothingToInstall = false;
        if (readComponentsfromXML(components, selfPackage, selfPackageFile, nothingToInstall, false) == 1)
            result = kReportNotRead;
    }
    KRT_LOG(INFO, QStringLiteral("BXM return code while stage is : %1").arg(result), CLogger::CATEGORY_SERVICE);
    return result;
}

// Clears old reports before a verify run, since combinedReportPath rejects more than one and a
// leftover could be read as the new result. A failed removal is only logged and the next name is
// tried.
void CZKBXMAdapter::removeEarlierReports()
{
    const QDir directory(m_toolPath);
    // QDir::System is needed to have broken links listed too; without it they would stay behind.
    const QStringList found = directory.entryList(QStringList(BXM_COMBINED_REPORT_ANY),
                                                  QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : found) {
        KRT_LOG_INFO(QStringLiteral(" combined report files : %1 ").arg(name));
        const QString path = directory.absoluteFilePath(name);
        // The name decides, not the kind of entry: whatever has xml or csv in its name is deleted
        // as a file, and the rest is handled as a link or a folder.
        if (name.contains(QLatin1String("xml"), Qt::CaseInsensitive)
            || name.contains(QLatin1String("csv"), Qt::CaseInsensitive)) {
            KRT_LOG_INFO(CGlobal::deleteFile(path) ? QStringLiteral("combinedreport file is removed")
                                                   : QStringLiteral(" not able to remove combinedreport"));
            continue;
        }
        // A link goes as a link: removing it as a folder would empty its target.
        const bool removed = QFileInfo(path).isSymLink() ? CGlobal::deleteFile(path) : CGlobal::removeFolder(path);
        KRT_LOG_INFO(removed ? QStringLiteral("combinedreport folder is removed")
                             : QStringLiteral(" not able to remove combinedreport folder"));
    }
}

// Checks whether the deployed versions are in effect. When a report was read, the tool's own
// result is replaced: RC_SUCCESS if nothing is left to install, RC_ACTIVATION_FAILED otherwise. An
// unreadable report gives 5, and other run results are returned as they are.
int CZKBXMAdapter::verify()
{
    logEntry("verify");
    const QString inputFile = QDir(m_toolPath).absoluteFilePath(ZKBXM_INPUT_FILENAME_VERIFY);
    // Removes the input file of an earlier run so that the tool does not work from old contents if
    // writing the new one fails. Failure to delete is logged and does not stop the run.
    if (!CGlobal::deleteFile(inputFile))
        KRT_LOG_INFO(QStringLiteral(" Unable to remove inputfile "));
    removeEarlierReports();
    QStringList arguments;
    QString inputText;
    updateTPMFlag(arguments, inputText);
    int result = runWithInputFile(ZKBXM_OPERATION_VERIFY, inputFile, arguments, inputText, kVerifyTimeoutMs, QString());
    if (leftAReport(result)) {
        QList<QSharedPointer<CHIntent>> components;
        bool selfPackage = false;
        QString selfPackageFile;
        bool nothingToInstall = false;
        if (readComponentsfromXML(components, selfPackage, selfPackageFile, nothingToInstall, true) == 1)
            result = kReportNotRead;
        else
            result = nothingToInstall ? RC_SUCCESS : RC_ACTIVATION_FAILED;
        // Set after the read, which clears m_reportProblem at its start and fills the m_components
        // that notInEffect() lists.
        if (result == RC_ACTIVATION_FAILED)
            m_reportProblem = QStringLiteral("The verification found installed versions not in effect: %1")
                                  .arg(notInEffect().join(QStringLiteral(", ")));
    } else if (m_runProblem.isEmpty()) {
        // A text already set describes the failure more closely than the bare run result, so this
        // one is only a fallback.
        m_runProblem = QStringLiteral("The update-manager tool's verification ended with run result %1").arg(result);
    }
    KRT_LOG(INFO, QStringLiteral("BXM return code while verify is : %1").arg(result), CLogger::CATEGORY_SERVICE);
    return result;
}

// The file names that the last report read still wants installed, without the storage drivers, in
// the order of the report.
QStringList CZKBXMAdapter::notInEffect() const
{
    QStringList files;
    for (const QSharedPointer<CHIntent>& record : m_components) {
        const QString file = text(*record, BXM_COMPONENT_FILENAME);
        if (!BXM_STORAGE_DRIVER_PACKAGES.contains(file))
            files.append(file);
    }
    return files;
}

// Corrects inventory entries whose new version the verify run did not find running. Returns true
// if at least one entry was changed, and leaves the stored list alone otherwise.
bool CZKBXMAdapter::markNotInEffect(CRIZeredSystemInventoryNS& inventory)
{
    // Holds the installed version that the report gives for each file, which is what the system
    // runs now and may differ from the version recorded after deployment.
    QHash<QString, QString> running;
    for (const QSharedPointer<CHIntent>& record : m_components)
        running.insert(text(*record, BXM_COMPONENT_FILENAME), text(*record, BXM_COMPONENT_INSTALLED_VERSION));
    const QStringList pending = notInEffect();
    const HIntentList entries = inventoryEntries(inventory);
    bool changed = false;
    for (const QSharedPointer<CHIntent>& entry : entries) {
        const QString file = text(*entry, INVENTORY_FILE_NAME);
        // File names are compared exactly, including case, and entries not pending keep their
        // version and result.
        if (!pending.contains(file))
            continue;
        const QString version = running.value(file);
        entry->amm(INVENTORY_INSTALLED_VERSION, version.isEmpty() ? BXM_NOT_INSTALLED : version);
        entry->amm(INVENTORY_DEPLOYMENT_RESULT, BXM_NOT_IN_EFFECT_RESULT);
        changed = true;
    }
    if (changed)
        inventory.amm(INVENTORY_COMPONENTS, entries, false);
    return changed;
}
