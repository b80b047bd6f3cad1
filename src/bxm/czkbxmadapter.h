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

class CHIntent;
class CRISAdapter;
class CRISInterface;

class CZKBXMAdapter
{
public:
    // The installation options of the Settings namespace that shape the input
    // text.
    struct InstallationOptions {
        bool softwareOnly = false;
        bool firmwareOnly = false;
        bool rewrite = false;
        bool downgrade = false;
    };

    // toolPath: the staging directory that holds the tool; sourcePath: where
    // the tool takes the packages from. Neither object is owned.
    CZKBXMAdapter(QString toolPath, QString sourcePath, CRISInterface& risInterface,
                  CRISAdapter& risAdapter, bool offlineEnvironment, bool debranded);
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
    int readQLBVersion(QString& version);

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
    static bool versionFitsSecurityState(int queryResult, const QString& state,
                                         const QString& version);
    // The TPM step once the trusted-module query answered tpmResult.
    static void applyTPMResult(int tpmResult, const QString& version, QStringList& arguments,
                               QString& inputText);
    // The input text from the adapter's state and what was read for it.
    static QString composeInputText(const QString& operation, bool debranded,
                                    const QString& toolPath, const QString& sourcePath,
                                    const InstallationOptions& options, const QString& version,
                                    const QString& user, const QString& password);

    // The version text that checkZKBXMVersion left.
    const QString& zkbxmVersion() const { return m_zkbxmVersion; }

private:
    // From this version on the input file carries the management processor's
    // credentials, and a high-security state accepts the tool.
    static constexpr double CREDENTIALS_VERSION = 8.1;

    QString x64Directory() const;
    QString toolProgram() const;
    void logEntry(const char* operation) const;
    // Steps 4 to 6 of the version check, on the version text.
    RetCode judgeVersionText(const QString& versionText);
    InstallationOptions readInstallationOptions();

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
};
