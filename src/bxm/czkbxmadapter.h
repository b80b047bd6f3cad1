// Drives the update-manager tool that a baseline brings along: where the tool
// and its files lie in the staging directory, whether they are complete and
// of an acceptable version, the baseline's version from its bundle XML, the
// tool's command line and its encrypted input file, the tool runs and what
// their exit codes mean. A stage, deploy or verify command keeps one adapter
// for its run; other commands use only the static operations.
#pragma once

#include "retcode.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

class CHIntent;
class CRISAdapter;
class CRISInterface;
class CRIZeredDeployResultNS;
class CRIZeredSystemInventoryNS;
class QXmlStreamAttributes;

class CZKBXMAdapter
{
public:
    // The installation options of the Settings namespace that shape the input
    // text.
    struct InstallationOptions
    {
        bool softwareOnly = false;
        bool firmwareOnly = false;
        bool rewrite = false;
        bool downgrade = false;
    };

    // toolPath: the staging directory that holds the tool; sourcePath: where
    // the tool takes the packages from. Neither object is owned.
    CZKBXMAdapter(QString toolPath, QString sourcePath, CRISInterface& risInterface, CRISAdapter& risAdapter,
                  bool offlineEnvironment, bool debranded);
    ~CZKBXMAdapter();
    CZKBXMAdapter(const CZKBXMAdapter&) = delete;
    CZKBXMAdapter& operator=(const CZKBXMAdapter&) = delete;

    // Editions, files and versions.
    static bool isBXMDebranded(QString stagingDirectory);
    // Appends the version it reads to the version text: call it once.
    RetCode checkZKBXMVersion();
    bool checkZKBXMVersionForHighSecurityMode();
    // True when a required file is missing.
    bool compareZKBXMFiles();
    bool getBPXMLFile(QString directory, QString& file);
    int isQLBValid(QString directory);
    // The baseline's version from its bundle XML; 1 when it cannot be read,
    // PROBLEM (when given) then saying why.
    int readQLBVersion(QString& version, QString* problem = nullptr);

    // The tool's work directory and log files.
    bool getZkbxmDirPath(bool unused, QString& path);
    // Never follows a link: the work directory is writable by anyone.
    bool removeDbCacheFiles(QString directory);
    static QString getDefaultDirectoryFilePath(bool debranded);
    static QString getPathToInstallDetailsXML(bool debranded);
    static int removeInstallDetailsXML(bool debranded);

    // Tool runs. inputText goes to the tool's standard input and nowhere
    // else; the result is a run result (2 success ... 1 failure).
    int runZKBXM(QStringList& arguments, int timeoutMs, QString inputText, QString rootPath);
    int validateCommandResponse(int exitCode);
    QString convertToRISNodeStatus(int exitCode);
    void getCommandArgList(QStringList& arguments, QString inputFile, QString operation);
    void updateTPMFlag(QStringList& arguments, QString& inputText);
    int install();

    // The input file.
    QString prepareInputFileContents(QString operation);
    // The key leaves only through key, and only when the file was written.
    int createEncryptedInputFile(QString inputText, QString path, QString& key);

    bool getFailedDependencyCompFlag();
    bool isBXM820OrHigher(QString version);
    bool isZKBXMRunning();

    // The rules behind the operations above, over what they have read.
    // The version text of the tool's "-v" output.
    static QString versionTextOfOutput(const QString& output);
    // Whether a version text passes the high-security test, given the result
    // and state of the security query.
    static bool versionFitsSecurityState(int queryResult, const QString& state, const QString& version);
    // The TPM step once the trusted-module query answered tpmResult.
    static void applyTPMResult(int tpmResult, const QString& version, QStringList& arguments, QString& inputText);
    // The input text from the adapter's state and what was read for it.
    static QString composeInputText(const QString& operation, bool debranded, const QString& toolPath,
                                    const QString& sourcePath, const InstallationOptions& options,
                                    const QString& version, const QString& user, const QString& password);

    // The version text that checkZKBXMVersion left.
    const QString& zkbxmVersion() const { return m_zkbxmVersion; }
    // Why the last tool run, or the reading of its report, failed, in one
    // line: the run timed out, could not start or was ended by a signal, or
    // the report is missing or unreadable; empty when neither failed.
    QString runProblem() const { return m_runProblem; }
    QString reportProblem() const { return m_reportProblem; }

    // ---- Component lists, combined reports and deploy results ----
    // Records are the plain-XML reader's: text members named as the tool's
    // elements. The inventory record is changed in memory only; publishing it
    // is the caller's.

    // Report records to inventory entries (appended), counted by type; the
    // reboot flag is raised, never cleared. True when the last record has a
    // reboot_required member (and for no records).
    bool modifyListToInventoryRISFormat(QList<QSharedPointer<CHIntent>> records,
                                        QList<QSharedPointer<CHIntent>>& entries, int& softwareCount,
                                        int& firmwareCount, bool& rebootRequired);
    // The staged components into the inventory: 0, or 73 when a component's
    // signature failed.
    RetCode getInventoryResults(CRIZeredSystemInventoryNS& inventory);
    // The inventory's entries anew from the install-details results.
    void updateComponentDetailsListFromInstallDetails(QList<QSharedPointer<CHIntent>>& results,
                                                      CRIZeredSystemInventoryNS& inventory);
    // The results merged into the staged entries; true (nothing written)
    // when the inventory holds none.
    bool updateExistingComponentDetailsList(QList<QSharedPointer<CHIntent>>& results,
                                            CRIZeredSystemInventoryNS& inventory);
    // Reboot-pending entries become "Success"; 0 or 1.
    int updateActivationResults(CRIZeredSystemInventoryNS& inventory, bool markAll);
    // True when a listed package (not skipped) is missing from the tool
    // folder, or the inventory is empty.
    bool compareComponents(CRIZeredSystemInventoryNS& inventory, QStringList& skipList);
    // On a verify report's components: raises the flag when the one left is
    // a storage-driver package, else collects the names still to install.
    bool VerificationFailedCompCheck(bool& storageDriversOnly);
    // Drops Krt's own packages that must not be rewritten or downgraded.
    void removeKRTComponents(QList<QSharedPointer<CHIntent>>& records);

    // The one combined report of the tool folder: 1 when none single and
    // readable was found, else 0.
    int readComponentsfromXML(QList<QSharedPointer<CHIntent>>& components, bool& selfPackage, QString& selfPackageFile,
                              bool& nothingToInstall, bool verifyMode);
    // A stage run and its report: the run result, or 5 when no report could
    // be read.
    int stage(QList<QSharedPointer<CHIntent>>& components, bool& selfPackage, QString& selfPackageFile, int timeoutMs);
    // A verify run: 0 verified, 68 still to install, 5 no report, else the
    // run result. On 68 the report problem names what is not in effect.
    int verify();
    // After a verify run that found versions not in effect: those entries
    // of INVENTORY get the version the host runs and a failed result. True
    // when an entry changed.
    bool markNotInEffect(CRIZeredSystemInventoryNS& inventory);

    // The install-details report into the inventory: 1 when it is missing or
    // unreadable, else the run result of its node code.
    int updateDeployResults(CRIZeredSystemInventoryNS& inventory);
    // Its steps over a report that was read: the node members into the
    // record and the run result; the component results are left in
    // components (none when the report has none).
    int applyInstallDetails(CHIntent& report, CHIntent& record, const QString& path,
                            QList<QSharedPointer<CHIntent>>& components);
    // The results built anew (a direct deploy, or one the fleet-update
    // appliance asked for) or merged into the staged entries.
    void applyComponentResults(QList<QSharedPointer<CHIntent>>& components, CHIntent& report,
                               CRIZeredSystemInventoryNS& inventory, bool buildAnew);
    static bool isBuildAnewRequest(bool directDeploy, const QString& requestor);

    // Older operations that nothing calls. The mapping file of file names to
    // display names in the staging folder, and the deploy-results record from
    // the install-details report.
    bool writeComponentMappingToXML(QList<QSharedPointer<CHIntent>> records);
    static QString componentMappingXml(const QList<QSharedPointer<CHIntent>>& records);
    int getDeploymentResults(CRIZeredDeployResultNS& results);
    // Its rules over a report that was read and the mapping file's path.
    int deploymentResultsOf(CHIntent& report, const QString& mappingPath, CHIntent& record);

    // ---- Log gathering (czkbxmadapter_logs.cpp)
    // Runs the log-gathering script of the tool directory (when
    // preferToolScript and it is there) or the one beside the program, in
    // its own folder; renames the archive its output names to
    // "<prefix>_<name>" and, with moveToArchiveDirectory, moves it into the
    // log archive folder, which keeps six. True when the script ended and
    // named an archive; archivePath is then the renamed archive where the
    // script left it.
    static bool gatherLogs(QString prefix, bool preferToolScript, bool moveToArchiveDirectory, QString toolDirectory,
                           QString& archivePath, bool withProgramLogs, bool withDebugLogDirectory);
    // The archive name that the script's output reports: the first one, on
    // one line, and only a plain file name; empty otherwise.
    static QString archiveNameInOutput(const QString& output);
    // Gives the namespace interface's offline log upload this gathering and
    // edition test; the application does it at start.
    static void installLogGathering();

private:
    // From this version on the input file carries the management processor's
    // credentials, and a high-security state accepts the tool.
    static constexpr double CREDENTIALS_VERSION = 8.1;

    QString x64Directory() const;
    // The run problem of a runner's outcome.
    static QString problemOfRun(bool ended, bool started, int exitCode, int timeoutMs);
    QString toolProgram() const;
    void logEntry(const char* operation) const;
    static bool readBundleVersion(const QString& file, QString& version, QString& problem);
    static bool versionOfElement(const QXmlStreamAttributes& attributes, const QString& file, QString& version,
                                 QString& problem);
    // Steps 4 to 6 of the version check, on the version text.
    RetCode judgeVersionText(const QString& versionText);
    InstallationOptions readInstallationOptions();

    // ---- Component lists, combined reports and deploy results ----
    // The elements of that name under parent, one or many, as a list.
    static QList<QSharedPointer<CHIntent>> elementsOf(CHIntent& parent, const QString& name);
    // The inventory's entries; logs when there are none.
    static QList<QSharedPointer<CHIntent>> inventoryEntries(CRIZeredSystemInventoryNS& inventory);
    // The files of a verify report's components that still need installing
    // (storage drivers left out).
    QStringList notInEffect() const;
    // The single combined report's path, or empty (logged).
    QString combinedReportPath();
    void readFailedDependencies(CHIntent& report, const QString& path);
    void typeFromInventory(CHIntent& report, bool& selfPackage, QString& selfPackageFile);
    void removeEarlierReports();
    // A run with its input file: the text after the TPM step's, encrypted;
    // the arguments after the TPM step's.
    int runWithInputFile(const QString& operation, const QString& inputFile, QStringList arguments, QString inputText,
                         int timeoutMs, const QString& rootPath);

    QString m_sourcePath;
    QString m_toolPath;
    QString m_zkbxmVersion;
    QStringList m_needsInstallComponents;
    CRISInterface* m_risInterface;
    CRISAdapter* m_risAdapter;
    QTime m_time;
    QList<QSharedPointer<CHIntent>> m_components;
    QList<QSharedPointer<CHIntent>> m_failedDependencyComponents;
    QList<QSharedPointer<CHIntent>> m_verificationFailedComponents;
    bool m_hasFailedDependencies;
    bool m_hasOmittedComponents;
    bool m_offlineEnvironment;
    bool m_debranded;
    QStringList m_requiredFiles;
    // Told the pid of the tool run that runZKBXM starts, when set.
    std::function<void(qint64)> m_toolStarted;
    QString m_runProblem;
    QString m_reportProblem;
};
