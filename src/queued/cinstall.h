// Installs one downloaded update package on the host: unpacks it (through at
// most three levels of nested archives) until it finds a self-extracting
// ".vmexe" named after the package or an offline bundle that esxcli accepts,
// installs that, reports the result and removes everything it unpacked. It
// also keeps the shared component update log that self-extracting components
// append to, and writes one log file per component.
#pragma once

#include <QIODevice>
#include <QProcess>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CEsxcliOutputParser;

class CInstall
{
public:
    // 0 success, 1 reboot required, 2 up to date (nothing changed), -1 failed.
    typedef int commonExitStatus;
    // Exit code of a self-extracting component, and of a software rpm package.
    typedef int eCompExitStatus;
    typedef int eCompExitStatusSwRpm;

    CInstall();
    virtual ~CInstall();

    CInstall(const CInstall&) = delete;
    CInstall& operator=(const CInstall&) = delete;

    // Installs the package componentName found in location. Returns 86 when
    // it was not installed or its outcome not established, 0 for an offline
    // bundle, and the exit status of a ".vmexe" component (128 + N when
    // signal N ended it). When the package cannot be identified, componentLog
    // and messageId are left alone, but for an archive refused for an entry
    // that leads out of its folder or is a link: messageId is then
    // UpdateInvalidFile. selfUpdate and processId are not used.
    int deployVMwareComponent(QString location, QString componentName, QStringList parameters, bool selfUpdate,
                              QString& componentLog, QString& messageId, long long& processId);

    // In: the package name and its folder. Out, on success only: the file to
    // install (the ".vmexe" or an inner bundle zip) and the absolute path of
    // the folder holding it.
    bool getOfflineBundleZip(QString& name, QString& folder);
    // The same; UNSAFE tells whether an archive was refused for an entry
    // that leads out of its folder or is a link.
    bool getOfflineBundleZip(QString& name, QString& folder, bool& unsafe);

    // Starts a new entry in the component update log: true on failure.
    static bool configureComponentLog(QString componentName);
    // The last entry of the component update log, control characters removed.
    static QString getCompUpdateLog();
    // Writes the text to the package's file in the engine temporary
    // directory's "localhost" folder: 0 written, 1 failure.
    static int generateComponentLogFile(QString componentName, QString text);

    static QString mapReturnCode(eCompExitStatus code, commonExitStatus& status);
    static QString mapReturnCodeSWRPM(eCompExitStatusSwRpm code, commonExitStatus& status);
    static void mapESXiReturnCode(int code, commonExitStatus& status);
    static QString getReturnCode(QSharedPointer<QProcess> process, commonExitStatus& status, bool rpm);
    // Lists the firmware rpm package's files: true on failure.
    static bool getFWRPMEntryPoint(QString packagePath, QString& entryKind, QString& entryPath);

    // Names derived from a package file name.
    static QString unpackFolderName(const QString& packageName);
    static QString vmexeName(const QString& packageName);
    static QString consoleLogName(const QString& packageName);
    static QString componentLogFileName(const QString& packageName);

    // The pieces of the component update log extract: the log's last entry
    // with its banner (the log is read in pieces, and an entry longer than
    // OUTSIDE_FILE_LIMIT bytes gives its end), and a text without the control
    // characters a terminal would act on (tab, line ends and backspace stay).
    static QString lastLogEntry(QIODevice& log);
    static QString withoutControlCharacters(const QString& text);

    // Whether a package name from outside stands for a file of its folder:
    // it and the unpack folder named after it are each one plain path
    // component, so nothing outside the folder is unpacked into or removed.
    static bool isPlainPackageName(const QString& packageName);

private:
    struct Outcome;

    int installIdentified(const QString& componentName, const QStringList& parameters, const QString& name,
                          const QString& folder, QString& componentLog, QString& messageId);
    void installBundle(const QString& bundle, const QString& folder, const QString& consoleLog,
                       const QStringList& parameters, Outcome& outcome);
    void runVmexe(const QString& vmexe, const QString& folder, const QString& consoleLog, const QString& componentName,
                  const QStringList& parameters, Outcome& outcome);
    bool validatesAsBundle(const QString& innerZip, const QString& unpackFolder) const;
    static void removePackage(const QString& location, const QString& componentName);

    CEsxcliOutputParser* parser;
};
