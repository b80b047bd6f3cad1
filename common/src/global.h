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

#include <cstddef>
#include <cstdio>
#include <functional>

#include "retcode.h"

class CLogger;
class QFile;
class QProcess;

// The crypto library's types stay opaque: Krt builds without its headers
// and binds the library at run time (security/global_crypto.cpp).
struct aes_key_st;
struct rsa_st;
struct engine_st;
struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct evp_md_st;
struct evp_md_ctx_st;
struct evp_pkey_st;
struct evp_pkey_ctx_st;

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
    static CLogger* gp_logger;     // owned
    static QString g_gLogFilepath; // main log file; also its logger key
    static QDir g_engineTmpDir;    // work directory, normally /var/tmp/krt
    static QDir g_tmpDir;
    static QDir g_oldZKKRTDir;    // an older installation's directory
    static QDir g_krtBinDir;      // the running executable's directory
    static QElapsedTimer g_timer; // staging stopwatch; invalid until started
    static bool g_krtRewriteFlag;
    static bool g_krtRewriteCalculated;
    static int m_fdServiceLockFile;
    static int m_fdOnDemandLockFile;
    // Where the running-instance checks get their counts: the process scan
    // (checkZKKRTInstanceisRunninginLinux); tests may point it elsewhere.
    // While it is null, or the count fails, the checks keep their fixed
    // answers: no on-demand run, a running service.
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

    // Blocks for ms milliseconds, through clock().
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
    static bool otherKrtInstanceCounted(InstanceToCheck instance, int serviceCount, int onDemandCount, int ownKind);

    static QString generateUUID();

    // ------------------------------------------------------------------
    // Lock files (global_lockfile.cpp)
    // ------------------------------------------------------------------
    // Opens a lock file of a shared directory (/tmp) for reading and
    // writing, creating it with mode 0600: never through a link, never
    // inherited by children, and only a regular file of the effective user
    // with no second link. What another user put at the name first is taken
    // back (removed, then made anew) where the effective user may. The
    // descriptor, or -1 with FAILURE, a line that names the file, its owner
    // and what to do.
    static int openLockFile(const QString& path, QString& failure);
    // The same, the failure logged at ERROR.
    static int openLockFile(const QString& path);
    // Opens KRT_RUN_FOLDER, made when missing (0755): the place of Krt's own
    // locks, which no other user may write. The descriptor, or -1 with
    // FAILURE.
    static int openRunFolder(QString& failure);

    // ------------------------------------------------------------------
    // Console, text helpers and waiting (global_console.cpp)
    // ------------------------------------------------------------------
    static void printOnConsole(QString text, bool newLine);
    static void printOnConsoleT(QString text);
    // How many writes to standard output the process made so far, so that
    // a run can tell whether it said anything.
    static quint64 consoleWrites();
    static int getch();
    static QString getContentFromConsole(QString prompt, bool showInput);
    // One line of standard input as getContentFromConsole reads it, without
    // a prompt and without the line break after it.
    static QString readConsoleLine(bool showInput);
    static QString getPassword(QString prompt);
    static void hexDump(unsigned char* buffer, int length);
    static bool checkStringWithinSubstrings(QString line, QString startMarker, QString endMarker);
    static QString extractStringWithinSubstrings(QString line, QString startMarker, QString endMarker);
    static QString extractQLBPathFromURI(QString uri);
    static void maskUsernameAndPassword(QString& uri);

    // The process's clock. Every wait of the program sleeps through it
    // (sleep, timeToWait, and the loops that poll or retry) and reads the
    // time from it, so that a test can run a wait of hours at once: it puts
    // a clock of its own in place with setClock, the way
    // CHealthLogApi::setInstance replaces the health-log client. Product
    // code never replaces it.
    class Clock
    {
    public:
        virtual ~Clock();
        // Milliseconds on a steady clock, for measuring waits.
        virtual qint64 steadyMs() = 0;
        // The local date and time now.
        virtual QDateTime now() = 0;
        // Blocks for ms milliseconds; nothing for ms <= 0.
        virtual void sleep(int ms) = 0;
        // Waits up to ms milliseconds (-1: no limit) for the child's end;
        // true when it ended. The child runs in real time, so this clock
        // waits for it in real time too.
        virtual bool waitForEnd(QProcess& child, int ms);
        // The same for a child started without QProcess: waits up to ms
        // milliseconds (-1: no limit) for the child of that pid to end, and
        // reaps it; true, with its wait status (-1 when it was reaped
        // elsewhere), when it ended. meanwhile() runs between looks and once
        // after the end.
        virtual bool waitForExit(qint64 child, int ms, int& status, const std::function<void()>& meanwhile);
    };
    static Clock& clock();
    // Returns the clock it replaces; null puts the process's own back.
    static Clock* setClock(Clock* replacement);

    // The body of the application's shared wait: at least ms milliseconds
    // by clock(), pending events of the thread handled meanwhile.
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
    // State database (global_database.cpp)
    // ------------------------------------------------------------------
    // Opens the state database for the process: false on success, true when
    // its version folder cannot be made (the shutdown is then requested).
    static bool setDatabase();

    // ------------------------------------------------------------------
    // Child processes, shell commands and process scans (global_process.cpp)
    // ------------------------------------------------------------------
    // The runners start the program itself (no shell), wait up to 30 s for
    // the start and then up to timeoutMs for the end; true only when it ended
    // in time. Outputs are trimmed and left untouched on false; a child still
    // running when a runner returns is killed first. A child ended by a
    // signal N gives exit code 128 + N where the runner reports one, and
    // false where it does not.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments, int timeoutMs);
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                           int timeoutMs);
    // Standard error merged into output; error is set to empty.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                           QByteArray& error, int timeoutMs);
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                           QByteArray& error, int& exitCode, int timeoutMs);
    // Writes input and a line feed to the child; a non-empty rootPath is
    // given to it as BXM_ROOT (debranded) or ZKBXM_ROOT. started, when given,
    // learns the child's pid once it runs.
    static bool runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray input,
                           QByteArray& output, QByteArray& error, int& exitCode, int timeoutMs, QString rootPath,
                           bool debranded, const std::function<void(qint64)>& started = nullptr);
    static bool runProcessDetached(QString workingDirectory, QString program, QStringList arguments, qint64& pid);
    // As the runner with output alone, standard input and error on
    // /dev/null, without QProcess and the event machinery it sets up: for
    // the service's start, which then stays lean.
    static bool readProgramOutput(QString program, QStringList arguments, QByteArray& output, int timeoutMs);

    // Shell command lines, for callers whose whole command is the job; never
    // build one from outside text.
    static int executeSystemCommand(QString command, bool logStatus);
    static bool execCmdWithOutput(const QString& command, QByteArray& output);
    static bool execute(QString command, QByteArray& output, QString file, QStringList unused, bool removeFile);

    // Runs the program with its arguments, no shell and no time-out, the way
    // executeSystemCommand runs a line: the result is the exit status, the
    // signal number when one ended it, -1 when it could not be run. Standard
    // output and error go to outputFile (replaced), or are discarded when it
    // is empty.
    static int executeProgram(QString program, QStringList arguments, bool logStatus, QString outputFile = QString());
    // The same run, for callers that must tell a signal from an exit status:
    // endingSignal is the number of the signal that ended the program, 0 when
    // it exited or could not be run. The result is the one above. started,
    // when given, gets the child's pid once it runs, before the wait.
    static int executeProgram(QString program, QStringList arguments, bool logStatus, QString outputFile,
                              int& endingSignal, const std::function<void(qint64)>& started = {});
    // executeSystemCommand's result for a wait status (-1 stays -1).
    static int commandResultOfWaitStatus(int waitStatus);

    static bool isProcessRunning(qint64 pid);
    // The start time of the process (clock ticks after boot, as /proc shows
    // it), which tells it from a later process given the same pid; false
    // when no such process runs (gone, or a zombie).
    static bool processStartTime(qint64 pid, quint64& ticks);
    // The fields of /proc/PID/stat after the process's name (which may hold
    // blanks and parentheses itself), the state first; empty when unreadable.
    static QList<QByteArray> processStatFields(qint64 pid);
    static bool checkInstanceisRunninginLinux(QString programName);
    static bool checkForRunningZKBXMInstance();
    static bool checkZKKRTInstanceisRunninginLinux(int& serviceCount, int& onDemandCount);
    static bool isZKKRTServiceRunning();

    // The process listings' readers: whether a plain ps listing shows the
    // program, and the Krt counts of a "ps -f -C krt" listing.
    static bool listingShowsProgram(const QByteArray& listing, const QString& programName);
    static void countKrtInstances(const QByteArray& listing, int& serviceCount, int& onDemandCount);

    // ------------------------------------------------------------------
    // Files, folders and archives (global_files.cpp)
    // ------------------------------------------------------------------
    // Removal goes from each folder's descriptor to its entries, never by a
    // path walked again: a link met anywhere (also one swapped in meanwhile)
    // is removed as a link, and no mount (a bind mount of the same file
    // system too) is entered. Hidden entries are not listed, so they stay
    // (and a folder holding one stays).
    static bool removeFolder(QString path);
    static bool clearFolder(QString path);
    // The first entry a removal left: its path below the folder it started
    // in, and why.
    struct Unremoved
    {
        QString entry;
        QString reason;
    };
    // Empties the folder open at fd (O_DIRECTORY) as removeFolder would, but
    // of every entry, hidden ones too, at every level, except the name KEPT
    // in the folder itself; the folder stays. On false UNREMOVED names the
    // entry that stayed.
    static bool clearOpenFolder(int fd, const QString& kept, Unremoved& unremoved);
    // Appends the names a listing shows in the folder open at fd (hidden
    // ones left out), in listing order; false when it cannot be read.
    static bool namesInOpenFolder(int fd, QList<QByteArray>& names);
    // The same with every name but "." and "..", hidden ones too.
    static bool everyNameInOpenFolder(int fd, QList<QByteArray>& names);
    // Whether the folder open at FOLDER is the root of a mount, bind mounts
    // included; where the kernel cannot tell, whether it lies on another
    // device than the folder open at PARENT.
    static bool isMountRoot(int folder, int parent);
    // The names of the folder's regular files (hidden ones left out; a link
    // to a file counts only with followLinks), as QDir::Files lists them but
    // with no pattern engine set up; none when the folder cannot be read.
    static QStringList filesInFolder(const QString& path, bool followLinks);
    static bool removeZkbxmDir(bool useTempPath);
    static bool copyFolder(QString source, QString target, QStringList nameFilters, bool recursive, bool makeExecutable,
                           bool moveFiles, QStringList exclusionList, int timeOutMs);
    static bool copyFile(QString source, QString target, bool overwrite);
    static bool deleteFile(QString path);
    static bool writeToFile(QString& text, QString path);
    static bool readFromFile(QString& text, QString path);
    // The rest of an open file, read in pieces; false (logged, bytes left
    // unchanged) when it holds more than OUTSIDE_FILE_LIMIT bytes.
    static bool readBoundedFile(QFile& file, QByteArray& bytes);
    // How openRegularFile opens: through a link at the path, in text mode.
    enum ReadFlag { FOLLOW_LINK = 1, TEXT_MODE = 2 };
    // Opens PATH read-only into FILE only when it is a regular file: with
    // O_NONBLOCK, so a FIFO or device there never holds the caller, and,
    // unless FLAGS hold FOLLOW_LINK, with O_NOFOLLOW, so a link planted at
    // PATH is not read through. The way to open a file of Krt's work folder,
    // /tmp, /var/run or the staging folder. False (a link or a file of
    // another kind logged) otherwise.
    static bool openRegularFile(const QString& path, QFile& file, int flags = 0);
    // The whole of such a file, as readBoundedFile reads it.
    static bool readRegularFile(const QString& path, QByteArray& bytes, int flags = 0);
    // Writes a new file in place of whatever stands at PATH, link or file;
    // never writes through a link. mode: the new file's permission bits.
    static bool writeFreshFile(const QString& path, const QByteArray& data, unsigned int mode = 0644);
    // Creates PATH holding data, only where nothing stands yet (file, link
    // or other entry): never replaces and never follows a link, so two
    // writers of one name never share the file. On false errno is EEXIST
    // when the name was taken; a file it could not fill is removed again.
    static bool writeNewFile(const QString& path, const QByteArray& data, unsigned int mode);
    // Writes DATA into a new file beside PATH and renames it over PATH: a
    // link at PATH is replaced, never written through, and a reader finds
    // the old file or the whole new one. Nothing of the new file stays on
    // false (errno set).
    static bool replaceFile(const QString& path, const QByteArray& data, unsigned int mode);
    static int readLinuxFile(QString path, QStringList& lines);
    static void getZKBXMFilesSize(QString dir, QStringList nameFilters, unsigned long long& total);
    static bool getFreeDiskSpace(QString path, unsigned long long& bytes);
    static int getvmexeName(QString dir, QString& name);
    static int getBundleZip(QString dir, QString& name);
    // RC_BXM_DEBRANDED_VERSION or RC_BXM_PREVIOUS_VERSION.
    static RetCode readBXMVersion(QString stagingDir, QStringList& versions);
    static int unzipComponent(QString zipPath, QString targetDir);
    // The same; UNSAFE tells whether an entry was refused for where it
    // leads: out of the target (an absolute name, a ".." component) or,
    // stored as a symbolic link, anywhere.
    static int unzipComponent(const QString& zipPath, const QString& targetDir, bool& unsafe);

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
    // The pid file is the service's single-instance lock: locked for the
    // process's life, written through a new file renamed into place, and
    // removed only while it names the calling process.
    static void deleteLinuxServicePidFile();
    // False, once logged, when another service holds the lock or the file is
    // no regular file of the effective user's own.
    static bool lockLinuxServicePidFile();
    static bool writeLinuxServicePidToFile();
    static bool readLinuxServicePidFile(int& pid);
    static bool getLastBootTime(QDateTime& bootTime);
    static bool getOSDetails(QString& name, QString& version);
    static void getCDROMDevicesOnLinux(QStringList& devices);
    static int isVMediaDevice(QString& device);

    // The readers behind the probes, over text already read.
    static void cdromDrivesOfTable(const QStringList& lines, QStringList& devices);
    static bool isVMediaVendorAndModel(const QStringList& vendorLines, const QStringList& modelLines);
    static bool bootTimeOfUptime(const QString& uptimeText, const QDateTime& now, QDateTime& bootTime);
    static bool osVersionOfBanner(const QByteArray& banner, QString& version);

    // ------------------------------------------------------------------
    // Signed hash files (security/global_verify.cpp, in krt_security)
    // ------------------------------------------------------------------
    // True only when the RSA signature (PKCS#1 v1.5, SHA-512) carried by the
    // ".compsig" file verifies with the PEM key over the file's trailer
    // (from the marker "ZKIMAGE\0" on) followed by the first 32 MiB of
    // hashFile. The key file holds the SubjectPublicKeyInfo form when
    // subjectPublicKeyInfo is true, the PKCS#1 form otherwise.
    static bool verifyHashSignature(QString hashFile, QString signedHashFile, QString keyFile,
                                    bool subjectPublicKeyInfo);

    // ------------------------------------------------------------------
    // Crypto library binding and helpers (security/global_crypto*.cpp, in
    // krt_security: link it to call them; global_crypto_keyfile.cpp stays in
    // krt_common)
    // ------------------------------------------------------------------
    // Library bindings (global_crypto.cpp)
    typedef int (*OpenSSL_AES_set_key_fn)(const unsigned char*, int, aes_key_st*);
    typedef void (*OpenSSL_AES_cbc_encrypt_fn)(const unsigned char*, unsigned char*, size_t, const aes_key_st*,
                                               unsigned char*, int);
    typedef rsa_st* (*OpenSSL_RSA_new_fn)();
    typedef int (*OpenSSL_pem_password_cb)(char*, int, int, void*);
    typedef rsa_st* (*OpenSSL_PEM_read_RSA_fn)(FILE*, rsa_st**, OpenSSL_pem_password_cb, void*);
    typedef evp_pkey_st* (*OpenSSL_EVP_PKEY_new_fn)();
    typedef int (*OpenSSL_EVP_PKEY_assign_fn)(evp_pkey_st*, int, void*);
    typedef evp_md_ctx_st* (*OpenSSL_EVP_MD_CTX_create_fn)();
    typedef const evp_md_st* (*OpenSSL_EVP_md_fn)();
    typedef int (*OpenSSL_EVP_DigestUpdate_fn)(evp_md_ctx_st*, const void*, size_t);
    typedef int (*OpenSSL_EVP_DigestVerifyInit_fn)(evp_md_ctx_st*, evp_pkey_ctx_st**, const evp_md_st*, engine_st*,
                                                   evp_pkey_st*);
    typedef int (*OpenSSL_EVP_DigestVerifyFinal_fn)(evp_md_ctx_st*, const unsigned char*, size_t);
    typedef int (*OpenSSL_EVP_VerifyFinal_fn)(evp_md_ctx_st*, const unsigned char*, unsigned int, evp_pkey_st*);
    typedef int (*OpenSSL_EVP_DigestInit_fn)(evp_md_ctx_st*, const evp_md_st*, engine_st*);
    // Holds EVP_CIPHER_CTX_init, or EVP_CIPHER_CTX_reset where init is a
    // macro; its result is never used, so either fits.
    typedef int (*OpenSSL_EVP_CIPHER_CTX_init_fn)(evp_cipher_ctx_st*);
    typedef evp_cipher_ctx_st* (*OpenSSL_EVP_CIPHER_CTX_new_fn)();
    typedef void (*OpenSSL_EVP_CIPHER_CTX_free_fn)(evp_cipher_ctx_st*);
    typedef int (*OpenSSL_EVP_CIPHER_CTX_set_padding_fn)(evp_cipher_ctx_st*, int);
    typedef int (*OpenSSL_EVP_CipherInit_fn)(evp_cipher_ctx_st*, const evp_cipher_st*, engine_st*, const unsigned char*,
                                             const unsigned char*);
    typedef const evp_cipher_st* (*OpenSSL_EVP_cipher_fn)();
    typedef int (*OpenSSL_EVP_CipherUpdate_fn)(evp_cipher_ctx_st*, unsigned char*, int*, const unsigned char*, int);

    static void* g_openSSLHandle;
    static OpenSSL_AES_set_key_fn g_OpenSSL_fptr_AES_set_decrypt_key;
    static OpenSSL_AES_set_key_fn g_OpenSSL_fptr_AES_set_encrypt_key;
    static OpenSSL_AES_cbc_encrypt_fn g_OpenSSL_fptr_AES_cbc_encrypt;
    static OpenSSL_RSA_new_fn g_OpenSSL_fptr_RSA_new;
    static OpenSSL_PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSA_PUBKEY;
    static OpenSSL_PEM_read_RSA_fn g_OpenSSL_fptr_PEM_read_RSAPublicKey;
    static OpenSSL_EVP_PKEY_new_fn g_OpenSSL_fptr_EVP_PKEY_new;
    static OpenSSL_EVP_PKEY_assign_fn g_OpenSSL_fptr_EVP_PKEY_assign;
    static OpenSSL_EVP_MD_CTX_create_fn g_OpenSSL_fptr_EVP_MD_CTX_create;
    static OpenSSL_EVP_md_fn g_OpenSSL_fptr_EVP_sha512;
    static OpenSSL_EVP_DigestUpdate_fn g_OpenSSL_fptr_EVP_DigestUpdate;
    static OpenSSL_EVP_DigestVerifyInit_fn g_OpenSSL_fptr_EVP_DigestVerifyInit;
    static OpenSSL_EVP_DigestVerifyFinal_fn g_OpenSSL_fptr_EVP_DigestVerifyFinal;
    static OpenSSL_EVP_DigestInit_fn g_OpenSSL_fptr_EVP_DigestInit;
    static OpenSSL_EVP_VerifyFinal_fn g_OpenSSL_fptr_EVP_VerifyFinal;
    static OpenSSL_EVP_CIPHER_CTX_init_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_init;
    static OpenSSL_EVP_CIPHER_CTX_new_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_new;
    static OpenSSL_EVP_CIPHER_CTX_free_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_free;
    static OpenSSL_EVP_CIPHER_CTX_set_padding_fn g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding;
    static OpenSSL_EVP_CipherInit_fn g_OpenSSL_fptr_EVP_EncryptInit_ex;
    static OpenSSL_EVP_CipherInit_fn g_OpenSSL_fptr_EVP_DecryptInit_ex;
    static OpenSSL_EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_256_cbc;
    static OpenSSL_EVP_cipher_fn g_OpenSSL_fptr_EVP_aes_128_cbc;
    static OpenSSL_EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_EncryptUpdate;
    static OpenSSL_EVP_CipherUpdate_fn g_OpenSSL_fptr_EVP_DecryptUpdate;

    // Fills names with the candidate file names and returns false; true,
    // names untouched, when there is none.
    static bool getOpenSSLLibraries(QStringList& names);
    static bool getOpenSSLLibraries(QStringList& names, const QStringList& directories);
    // 0 when a library was loaded and bound, 1 otherwise.
    static int setupCryptoLibraryFunctions();
    static int setupCryptoLibraryFunctions(const QStringList& directories);

    // Hex and AES-CBC helpers (global_crypto_aes.cpp)
    static char hexToCharLookup(int nibble);
    static int charTohexLookup(char c);
    static char* hexEncode(char* data, long& len);
    static char* hexDecode(char* hex, long& len);

    static bool evp_aes_encrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_decrypt128_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_encrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static bool evp_aes_decrypt256_init(unsigned char* key, evp_cipher_ctx_st* ctx);
    static unsigned char* evp_aes_encrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len);
    static unsigned char* evp_aes_decrypt_any_cbc(evp_cipher_ctx_st* ctx, unsigned char* in, int* len);

    static bool cbcEncrypt(char* data, char* keyHex, char*& out, long& len);
    static bool cbcDecrypt(char* cipher, char* keyHex, char*& out, long& len);
    static bool cbcEncrypt256(char* data, char* keyHex, char*& out, long& len);
    static bool cbcDecrypt256(char* cipher, char* keyHex, char*& out, long& len);

    static int encrypt(QString text, QString& out, QString key);
    static bool encryptAES256(QString text, QString key, QString& out, bool hexInput);
    static bool decryptAES256(QString text, QString key, QString& out, bool hexOutput);

    // Key files (global_crypto_keyfile.cpp): a file that holds a key or
    // pass phrase is written for its owner only.
    static bool writeSecretFile(const QString& path, const QByteArray& content);

    // Credential encoding (global_crypto_encoding.cpp)
    static int randomByte();
    static char* base64Encode(const unsigned char* data, unsigned long size, const char* prefix);
    static char* base64Decode(const char* text, unsigned long len, unsigned long* outLen);
    static char* encodeCredentialData(const char* text);
    static char* decodeCredentialData(const char* encoded);

private:
    // Keeps the class abstract: it is never instantiated.
    virtual void staticOnly() = 0;
};
