// CConfigureCommandExecutor: the configure command of the offline
// environment. The stage run copies the actuators' signatures and keys from
// the virtual floppy into the signature directory; the options run works
// through the pending BIOS and storage tasks of the task settings: it joins
// each task's actuator package from the BLOB store, checks its signature,
// runs it with python and writes the task's result back.
#pragma once

#include "ccommandexecutor.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CRISAdapter;
class CRISInterface;

class CConfigureCommandExecutor : public CCommandExecutor
{
public:
    enum OfflineStatus { OFFLINE_SUCCESS = 0, OFFLINE_RUNNING = 1, OFFLINE_FAILED = 2 };

    CConfigureCommandExecutor(bool serviceMode, bool silence, QList<QSharedPointer<CHIntent>> parameters,
                              CRISInterface& risInterface, CRISAdapter& risAdapter, bool offlineEnvironment,
                              bool serverSettings);
    ~CConfigureCommandExecutor() override;

    // 1 when not allowed; the stage run when asked for, else the options
    // run: 0 success, 1 failure.
    int execute() override;
    // Offline only, and at least one of the options BIOS, LOCALSTORAGE or
    // the stage flag.
    bool isCommandAllowed() override;

    QString getStagingDirectoryPath();
    // The first SourceUri of the task list, empty when none.
    QString getFloppyUriPath();
    // 0 inserted, 28 virtual media busy, other values failure.
    int mountVirtualMediaFloppy();
    // The host's folder of the floppy after the insert; empty on failure.
    QString mountAndFindMountedPath();
    int disMountVirtualMediaFloppy();
    // True when every file of the floppy's top folder was copied.
    bool copySignatureFiles(QString floppyPath);

    // Reads BLOB tmp/KEY into DIRECTORY + KEY and returns that path.
    QString copyBinFileFromBlobToPath(QString key, QString directory);
    // Joins the chunks into the package of TYPE: true on FAILURE.
    bool aggregateZipFiles(QString type, QString directory, QStringList files);
    // The signature check of DIRECTORY + FILENAME: true on FAILURE.
    bool validateSignature(QString directory, QString fileName);

    // The options run's steps.
    int configureAndUpdateTask(QList<QSharedPointer<CHIntent>> tasks, int index, int count);
    int configureAndUpdateResults(QSharedPointer<CHIntent> properties, int index, int count);
    void updateRIZeredNSTaskResults(int index, QString messageId, OfflineStatus status, int count);
    QString mapExitCodeForConfigure(int exitCode, QString type);

    // ---- Pure pieces of the operations above.
    // http:// or https:// and ".img", in any case.
    static bool isFloppyImageUrl(const QString& url);
    // The chunk paths in the order of their numeric suffix (no suffix first).
    static QStringList chunksInOrder(const QStringList& paths);
    // A BLOB namespace the tool may be given: [A-Za-z0-9_-]+.
    static bool isPlainBlobNamespace(const QString& name);
    // A package file name: [A-Za-z0-9._-]+, neither "." nor "..".
    static bool isPlainPackageName(const QString& name);
    static QString taskStateText(OfflineStatus status);

private:
    int stageRun();
    int optionsRun();
    // Ejects a floppy found inserted without the files: false when that failed.
    bool ejectWrongFloppy();
    QString taskNamespace() const;
    QString workDirectory();
    // False (logged) when the work directory cannot be used.
    bool prepareWorkDirectory(const QString& directory);
    // The chunk keys of TYPE in the listing, in the order found.
    static QStringList chunkKeys(const QByteArray& listing, const QString& type);
    static QString packageNameOf(const QString& type);
    // Writes the failure with ID and answers 1; SHOW also tells the user.
    int failTask(int index, int count, const QString& id, bool show);
    void print(const QString& message, MsgType type);

    CRISInterface* mp_interface; // not owned
    CRISAdapter* mp_adapter;     // not owned
    bool m_offlineEnvironment;
    bool m_serverSettings;
    bool m_biosRequested;
    bool m_storageRequested;
    bool m_stageRequested;
    QList<QSharedPointer<CHIntent>> m_parameters;
};
