// CGlobal: the program's process-wide state and static utilities. Nothing
// creates an object of it; everything is called by class name.
//
// The declarations are grouped by the source file that defines them; each
// group stands in its own section below, so a group can grow without touching
// the others.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include "retcode.h"

class CLogger;

class CGlobal
{
public:
    // Which instance a single-instance check concerns.
    enum InstanceToCheck { SERVICE_INSTANCE = 0, ONDEMAND_INSTANCE = 1 };

    // Counts the running Krt processes: service runs and on-demand runs.
    // False when the process list could not be read.
    typedef bool (*KrtInstanceCounter)(int& serviceCount, int& onDemandCount);

    CGlobal();
    ~CGlobal();

    // ------------------------------------------------------------------
    // Process-wide state (global_state.cpp)
    // ------------------------------------------------------------------
    static bool isAuto;
    static CLogger* gp_logger;          // owned
    static QString g_gLogFilepath;      // main log file; also its logger key
    static QDir g_engineTmpDir;         // work directory, normally /var/tmp/krt
    static QDir g_tmpDir;
    static QDir g_oldZKKRTDir;          // an older installation's directory
    static QDir g_krtBinDir;            // the running executable's directory
    static QElapsedTimer g_timer;       // staging stopwatch; invalid until started
    static bool g_krtRewriteFlag;
    static bool g_krtRewriteCalculated;
    static int m_fdServiceLockFile;
    static int m_fdOnDemandLockFile;
    // Where the single-instance checks get their counts: the process scan
    // (checkZKKRTInstanceisRunninginLinux); tests may point it elsewhere.
    // While it is null the checks keep their fixed answers.
    static KrtInstanceCounter g_krtInstanceCounter;

    static bool isAutoMode();
    static bool isKRTSameVersion(QString version);
    static bool isKRTRewriteRequested(QString componentPath);
    static void resetKRTRewriteFlag();
    static int getKRTVersionStr(QString path, QString& version);

    static bool setTempDir(QString path);
    static int getTempDir(QString& path);
    static int getZKBXMTempDir(QString& path);
    static bool getTempPath(QString& path);
    static int getOldZKKRTDir();
    static int getAppDataStagingDirPath(QString& path);

    static void sleep(int ms);
    static void initiateShutDown();
    static void unInitializeKRTLogger();
    static void cleanUp();
    static bool closeStandardFds();

    // The running-instance checks leave the calling process out.
    static bool isZKKRTOnDemandRunning();
    static bool lockRunningRIZeredInstance(InstanceToCheck instance);
    static bool checkForRunningRIZeredInstance(InstanceToCheck instance);
    static bool checkForFileLock(InstanceToCheck instance);
    static int unlockFileForConcurrency(InstanceToCheck instance);
    // False when the lock was taken; true when the lock file could not be
    // opened, is not a regular file, or another process holds its lock.
    static bool lockFileForConcurrency(InstanceToCheck instance);
    static bool lockFileForConcurrency(InstanceToCheck instance, const QString& directory);

    // Kind of Krt process a process-list line shows: SERVICE_INSTANCE for one
    // ending in "krt /svc", ONDEMAND_INSTANCE for "krt -<word>", -1 otherwise.
    static int krtInstanceKindOfLine(const QString& line);
    // Whether another process than the caller is of the given kind, from the
    // counts of all Krt processes and the caller's own kind (or -1).
    static bool otherKrtInstanceCounted(InstanceToCheck instance, int serviceCount,
                                        int onDemandCount, int ownKind);

    static QString generateUUID();

    // ------------------------------------------------------------------
    // Console, text helpers and waiting (global_console.cpp)
    // ------------------------------------------------------------------
    static void printOnConsole(QString text, bool newLine);
    static void printOnConsoleT(QString text);
    static int getch();
    static QString getContentFromConsole(QString prompt, bool showInput);
    static QString getPassword(QString prompt);
    static void hexDump(unsigned char* buffer, int length);
    static bool checkStringWithinSubstrings(QString line, QString startMarker, QString endMarker);
    static QString extractStringWithinSubstrings(QString line, QString startMarker,
                                                 QString endMarker);
    static QString extractQLBPathFromURI(QString uri);
    static void maskUsernameAndPassword(QString& uri);
    // The body of the application's shared wait: at least ms milliseconds,
    // pending events of the thread handled meanwhile.
    static void timeToWait(int ms);

    // ------------------------------------------------------------------
    // Logger start-up (global_logger.cpp)
    // ------------------------------------------------------------------

    // ------------------------------------------------------------------
    // Child processes, shell commands and process scans (global_process.cpp)
    // ------------------------------------------------------------------
    // The runners start the program itself (no shell), wait up to 30 s for
    // the start and then up to timeoutMs for the end; true only when it ended
    // in time. Outputs are trimmed and left untouched on false; a child still
    // running when a runner returns is killed first.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments,
                           int timeoutMs);
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments,
                           QByteArray& output, int timeoutMs);
    // Standard error merged into output; error is set to empty.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments,
                           QByteArray& output, QByteArray& error, int timeoutMs);
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments,
                           QByteArray& output, QByteArray& error, int& exitCode, int timeoutMs);
    // Writes input and a line feed to the child; a non-empty rootPath is
    // given to it as BXM_ROOT (debranded) or ZKBXM_ROOT.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments,
                           QByteArray input, QByteArray& output, QByteArray& error,
                           int& exitCode, int timeoutMs, QString rootPath, bool debranded);
    static bool runProcessDetached(QString workingDirectory, QString program,
                                   QStringList arguments, qint64& pid);

    // Shell command lines, for callers whose whole command is the job; never
    // build one from outside text.
    static int executeSystemCommand(QString command, bool logStatus);
    static bool execCmdWithOutput(const QString& command, QByteArray& output);
    static bool execute(QString command, QByteArray& output, QString file, QStringList unused,
                        bool removeFile);

    // Runs the program with its arguments, no shell and no time-out, the way
    // executeSystemCommand runs a line: the result is the exit status, the
    // signal number when one ended it, -1 when it could not be run. Standard
    // output and error go to outputFile (replaced), or are discarded when it
    // is empty.
    static int executeProgram(QString program, QStringList arguments, bool logStatus,
                              QString outputFile = QString());
    // executeSystemCommand's result for a wait status (-1 stays -1).
    static int commandResultOfWaitStatus(int waitStatus);

    static bool isProcessRunning(qint64 pid);
    static bool checkInstanceisRunninginLinux(QString programName);
    static bool checkForRunningZKBXMInstance();
    static bool checkZKKRTInstanceisRunninginLinux(int& serviceCount, int& onDemandCount);
    static bool isZKKRTServiceRunning();

    // The process listings' readers: whether a plain ps listing shows the
    // program, and the Krt counts of a "ps -f -C krt" listing.
    static bool listingShowsProgram(const QByteArray& listing, const QString& programName);
    static void countKrtInstances(const QByteArray& listing, int& serviceCount,
                                  int& onDemandCount);

    // ------------------------------------------------------------------
    // Files, folders and archives (global_files.cpp)
    // ------------------------------------------------------------------
    static bool removeFolder(QString path);
    static bool clearFolder(QString path);
    static bool removeZkbxmDir(bool useTempPath);
    static bool copyFolder(QString source, QString target, QStringList nameFilters,
                           bool recursive, bool makeExecutable, bool moveFiles,
                           QStringList exclusionList, int timeOutMs);
    static bool copyFile(QString source, QString target, bool overwrite);
    static bool deleteFile(QString path);
    static bool writeToFile(QString& text, QString path);
    static bool readFromFile(QString& text, QString path);
    static int readLinuxFile(QString path, QStringList& lines);
    static void getZKBXMFilesSize(QString dir, QStringList nameFilters,
                                  unsigned long long& total);
    static bool getFreeDiskSpace(QString path, unsigned long long& bytes);
    static int getvmexeName(QString dir, QString& name);
    static int getBundleZip(QString dir, QString& name);
    // RC_BXM_DEBRANDED_VERSION or RC_BXM_PREVIOUS_VERSION.
    static RetCode readBXMVersion(QString stagingDir, QStringList& versions);
    static int unzipComponent(QString zipPath, QString targetDir);

    // Available bytes from "df -P" output: the fourth column of its second
    // line times 1024 (0 when that is no number); false when there is none.
    static bool freeBytesOfDfListing(const QByteArray& listing, unsigned long long& bytes);
    // Whether an archive entry name may be unpacked: relative, no ".."
    // component.
    static bool isSafeArchiveEntryName(const QString& name);

    // ------------------------------------------------------------------
    // Host, devices and mounting (global_host.cpp)
    // ------------------------------------------------------------------
    static bool isDLEXDriverAvailable();
    static int mountNewDeviceOnLinux(QString device);
    static bool unMountNewDeviceOnLinux(QString path);
    static int mountISOInLinux(QString iso, QString directory);
    static void deleteLinuxServicePidFile();
    static bool writeLinuxServicePidToFile();
    static bool readLinuxServicePidFile(int& pid);
    static bool getLastBootTime(QDateTime& bootTime);
    static bool getOSDetails(QString& name, QString& version);
    static void getCDROMDevicesOnLinux(QStringList& devices);
    static int isVMediaDevice(QString& device);

    // The readers behind the probes, over text already read.
    static void cdromDrivesOfTable(const QStringList& lines, QStringList& devices);
    static bool isVMediaVendorAndModel(const QStringList& vendorLines,
                                       const QStringList& modelLines);
    static bool bootTimeOfUptime(const QString& uptimeText, const QDateTime& now,
                                 QDateTime& bootTime);
    static bool osVersionOfBanner(const QByteArray& banner, QString& version);

    // ------------------------------------------------------------------
    // Crypto library binding and helpers (global_crypto*.cpp)
    // ------------------------------------------------------------------

private:
    // Keeps the class abstract: it is never instantiated.
    virtual void staticOnly() = 0;
};
