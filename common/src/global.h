// CGlobal: the program's process-wide state and static utilities. Nothing
// creates an object of it; everything is called by class name.
//
// The declarations are grouped by the source file that defines them; each
// group stands in its own section below, so a group can grow without touching
// the others.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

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
    // Where the single-instance checks get their counts; null until the
    // process scan is wired in, and then the checks keep their fixed answers.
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
    static void setAppSettings(QString baseName);
    static void initializeKRTLogger(QString baseName);
    // Path of the log file to use in the directory; deletes the older files
    // when a new number starts.
    static QString getLogFileNameAndDoCleanup(QString directory, QString baseName);

    // ------------------------------------------------------------------
    // Child processes, shell commands and process scans (global_process.cpp)
    // ------------------------------------------------------------------

    // ------------------------------------------------------------------
    // Files, folders and archives (global_files.cpp)
    // ------------------------------------------------------------------

    // ------------------------------------------------------------------
    // Host, devices and mounting (global_host.cpp)
    // ------------------------------------------------------------------

    // ------------------------------------------------------------------
    // Crypto library binding and helpers (global_crypto*.cpp)
    // ------------------------------------------------------------------

private:
    // Keeps the class abstract: it is never instantiated.
    virtual void staticOnly() = 0;
};
