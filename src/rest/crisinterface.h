// The process's one view of the REST namespaces: a record per page of the
// tool's namespace, of the OS-settings namespace and of the update task
// queue, each read on first use and then served from here, with typed reads
// and writes of single members by namespace and member name, the update-mode
// decision, and the synchronisation with the appliance (its request copied
// into the tool's Settings, the schedule state, the re-reads, the operation
// requestor, the tool's state reported back). A changed member goes back as a PATCH of that member
// alone (the system inventory and the appliance's task settings whole).
//
// Namespace names (exact case): RIZERED_NS, RIZERED_SETTINGS_NS,
// RIZERED_TASKSETTINGS_NS, RIZERED_SYSTEM_INVENTORY_NS, OS_SETTINGS_NS,
// OS_KMBTASKSETTINGS_NS and VSK_TASK_QUEUE (read on every access, never
// written). Any other name has no record: loads succeed, reads see nothing,
// writes send nothing and give 0.
//
// Every operation that loads a page may throw std::runtime_error with the
// management processor's failure explanation (a tool page that cannot be
// read) or from the registration a missing page starts; typed scalar reads
// also throw "Type mismatch when reading field %1 from Vsk".
//
// A copy (copy construction) holds copies of every record, flag and cached
// value and shares the adapter; it loads and writes on its own from then on.
#pragma once

#include "ckmbtasksettingsns.h"
#include "coperatingsystemsettingsns.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "crizeredsysteminventoryns.h"
#include "ctasksettingsns.h"
#include "cvsktaskqueuens.h"
#include "membertype.h"
#include "retcode.h"

#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class CRISAdapter;

class CRISInterface
{
public:
    // offline: the program runs in the offline environment.
    CRISInterface(CRISAdapter& adapter, bool offline);
    CRISInterface(const CRISInterface& other) = default;
    ~CRISInterface();
    // The shared adapter (for commands that ask it about the server).
    CRISAdapter* adapter() const { return m_adapter; }

    // Loads the namespace unless it is loaded (the task queue: always); 0,
    // or the read's code.
    RetCode initialize(QString ns);
    // Makes the next access read the root, Settings, system inventory or
    // OS settings again; the record stays until then.
    void unInitialize(QString ns);
    // The appliance's task list becomes the tool's task-settings page.
    RetCode syncTaskSettingsFromKMB();

    // Typed reads of a member. A namespace that cannot be loaded gives 0,
    // "" or false; a member that the loaded record lacks or holds with
    // another type throws.
    int getInteger(QString ns, QString member);
    QString getString(QString ns, QString member);
    bool getBool(QString ns, QString member);
    // Never throw for the member: null or an empty list when it is not
    // there. What they return belongs to the caller.
    QSharedPointer<CHIntent> getHIntent(QString ns, QString member);
    QList<QSharedPointer<CHIntent>> getHIntentList(QString ns, QString member);
    bool hasMember(QString ns, QString member);
    // A copy of the cached record; an empty document for another name.
    // Loads nothing.
    CHIntent selectNSObject(QString ns);
    // Throws the type mismatch unless MEMBER has that type in RECORD.
    static void verifyType(CHIntent& record, QString member, QVariant::Type expected);

    // Typed writes: 0, the load's code, or the write's code. The scalar
    // writes send nothing when the cached record already holds the member
    // with that type and value; the object and list writes always send.
    // A failed write leaves the cached record as it was before.
    RetCode setString(QString ns, QString member, QString value);
    RetCode setInteger(QString ns, QString member, int value);
    RetCode setBool(QString ns, QString member, bool value);
    RetCode setHIntent(QString ns, QString member, QSharedPointer<CHIntent> value);
    RetCode setHIntentList(QString ns, QString member, QList<QSharedPointer<CHIntent>> value);
    // The root's "LastOperationTime": now, in UTC.
    void setLastOperationTime();

    // Whole records: loaded (the load's result ignored) and copied.
    CRIZeredNS getRIZeredNS();
    CRIZeredSettingsNS getRIZeredSettingsNS();
    // As those, but a page that its validity rule refused comes as it was
    // read: what the set command corrects.
    CRIZeredNS getRIZeredNSAsHeld();
    CRIZeredSettingsNS getRIZeredSettingsNSAsHeld();
    // The line naming the member for which the root or Settings page was
    // refused by its rule at its last read (CRISAdapter::pageRefusal).
    QString pageRefusal() const;
    // A Settings page refused for its baseline URI alone (the root page
    // passed) becomes the cached one, as read: the stage refuses that URI
    // by its own rule and records why. False, nothing changed, otherwise.
    bool takeSettingsRefusedForBaselineUri();
    CTaskSettingsNS getTaskSettingsNS();
    CKMBTaskSettingsNS getKMBTaskSettingsNS();
    COperatingSystemSettingsNS getOperatingSystemSettingsNS();
    // 1 (OUT unchanged) when the inventory cannot be loaded.
    RetCode getRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& out);
    // The cached record becomes RECORD, whatever the PUT that follows gives.
    RetCode setRIZeredNS(CRIZeredNS record);
    RetCode setRIZeredSettingsNS(CRIZeredSettingsNS record);
    RetCode setRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS record);
    RetCode setTaskSettingsNS(CTaskSettingsNS record);
    RetCode clearRIZeredSystemInventoryNS();
    // The root page's "@odata.type"; empty when it has none.
    QString getZKKRTProviderType();

    // The update mode: 1 (the queue's expanded read failed), 74 to 79, kept
    // until the next decision; 75 before the first. A thrown read leaves
    // the kept mode alone.
    RetCode checkUpdateMode();
    // Counts the queue (the count is kept) and looks for its first pending
    // or running task: 0 (no task), 1, 76, 78 or 79.
    RetCode processVskTaskQueue();
    RetCode getUpdateMode() const;
    // The mode is one of the queued-update modes 76 to 79.
    bool isArduneMode() const;
    bool isVskTaskQueueNonEmpty() const;

    // The appliance's request, inbound. True when the cached OS-settings
    // record holds a member or value that Krt does not accept (the first
    // one refused is logged).
    bool validateKMBNameSpace();
    // Copies the appliance's request into the tool's Settings; ardune: the
    // queued-update flavour. 1 when there is nothing to copy or the copy
    // is refused, the "RequestStatus" write's code for an uninitialized
    // request, else the "Schedule" write's code. Throws when Settings lack
    // "RequestStatus".
    RetCode syncOStoRIZered(bool ardune);
    // Fills OPTIONS with the installation options of the record's install
    // type and force flag; always 0.
    RetCode setInstallForceType(COperatingSystemSettingsNS& os, QSharedPointer<CHIntent>& options);
    // Resets the tool's request members; the last write's code.
    RetCode clearNonArduneMode();
    // Reads the OS-settings page unless a read was tried; whether the last
    // read found it.
    bool checkOSSettingsExists();
    // The non-empty "MessageID" texts of the list's objects, in order.
    QStringList getAddMsgIDStrList(QList<QSharedPointer<CHIntent>> list);

    // The schedule state (ScheduleState, 1 to 8; other values read as Idle).
    int getScheduleState() const;
    bool isScheduleRequest() const;
    QString getScheduleStateString(int state) const;
    // What the current state publishes as "ScheduleStatus".
    QString getScheduleStatus() const;
    // Sets the state and publishes its status in the Settings "Schedule"
    // (when Settings hold one).
    void setScheduleState(int state);
    // Decides the state from the request state and the OS-settings record
    // and fills SCHEDULE (new and empty) with the Settings "Schedule"
    // members; the caller writes it.
    void setScheduleInfo(QString requestState, COperatingSystemSettingsNS& os, QSharedPointer<CHIntent>& schedule);
    // The cached Settings "Schedule"'s option (the retry option when it has
    // none) and time (empty); neither loads Settings.
    QString getScheduleOption();
    QString getScheduleTime();
    // The management processor's "DateTime", tried three times ten seconds
    // apart; empty when every try fails.
    QString getVskCurrentTime();

    // The results of the tool's task at INDEX go to the appliance's task
    // settings (the other tasks as null placeholders); 1 when there is no
    // such task or it has no results.
    RetCode syncTaskSettingsToKMB(int index);
    // Derives the root "OperationRequestor" from the appliance's request.
    RetCode setOperationRequestor();
    // Reads again (1) the root and Settings, (2) the OS settings, (3) the
    // update task queue, and (4) recomputes the requestor and stamps
    // "LastOperationTime"; each flag switches one step on. The last read
    // step's code; a failing one ends the call.
    RetCode syncFromRIS(bool tools, bool os, bool queue, bool requestor);

    // The tool's state, outbound, while the appliance is the requestor:
    // the message-id report (true) or the full one. 0, 1 (the page cannot
    // be read), 16 (the appliance changed the state meanwhile) or the
    // code of a failed "RequestStatus" write.
    RetCode syncRIZeredtoOS(bool messageIdOnly);
    // The "InstallState" states of a fresh record and the cached one: 0
    // equal (without regard to case), else not; -1 when either cannot be
    // compared.
    static int compareOSSettingsNSState(COperatingSystemSettingsNS& fresh, COperatingSystemSettingsNS& cached);
    // Whether the fresh record's state may be overwritten: never a
    // "Pending" that the cache did not know, nor "Uninitialized".
    static bool isOverWriteOSSettingsNSState(COperatingSystemSettingsNS& fresh, COperatingSystemSettingsNS& cached);
    // The full report ("State", message ids, time); FORCE passes the guard.
    RetCode setKMBState(COperatingSystemSettingsNS& fresh, bool force);
    // The message id and time alone.
    RetCode syncMessageIDtoKMB(COperatingSystemSettingsNS& fresh);

    // ---- Offline log upload (crisinterface_logs.cpp)
    // The log gathering and the edition test of the update-manager tool
    // adapter, which stands above this layer: CZKBXMAdapter's
    // installLogGathering() puts them here, as the application does at
    // start. Without them gathering fails.
    typedef bool (*LogGatherer)(QString prefix, bool preferToolScript, bool moveToArchiveDirectory,
                                QString toolDirectory, QString& archivePath, bool withProgramLogs,
                                bool withDebugLogDirectory);
    typedef bool (*EditionTest)(QString stagingDirectory);
    static void setLogGathering(LogGatherer gatherer, EditionTest isDebranded);
    // Gathers the logs beside the program and stores the archive in the
    // BLOB namespace "tmp" as a chunk count and numbered chunks: 0; 1 when
    // gathering, storing the count or reading the archive fails; 55 for an
    // empty archive; 56 when the count file cannot be made; 57 when a chunk
    // is not stored (the stored count is then reset to 0).
    RetCode gatherOfflineLogs(QString stagingDirectory, QString operation);
    // 0 when every chunk was stored, else 1 (after the reset).
    RetCode writeGatherlogsToBlob(int chunkCount, QString stagingDirectory, QString archivePath);
    // Stores the chunk count 0.
    void revertBlobWrite();

private:
    enum class ChunkSeries { Stored, ChunkFailed, ArchiveUnreadable };
    ChunkSeries writeChunks(int chunkCount, const QString& stagingDirectory, const QString& archivePath);
    // One BLOB write of the file under the key; true only when the tool
    // stored it.
    bool writeLogBlob(const QString& key, const QString& path);

    // The cached record of a namespace name, the task queue included; null
    // for another name.
    CHIntent* record(const QString& ns);
    // The same for writes: never the task queue.
    CHIntent* writableRecord(const QString& ns);
    RetCode loadedToolPage(bool& loaded, RetCode code);
    // Changes the cached record with CHANGE and sends the namespace's write;
    // a failure puts the record back.
    RetCode writeMember(const QString& ns, const QString& member, MemberType type,
                        const std::function<void(CHIntent&)>& change);
    RetCode sendMember(const QString& ns, const QString& member, MemberType type);
    RetCode setScalar(const QString& ns, const QString& member, const QVariant& value, MemberType type);
    bool applianceRequestActive() const;
    QString applianceRequestState() const;

    RetCode copyOsRequest(bool ardune);
    RetCode idleForUninitialized(bool ardune, const QString& toolRequest);
    bool copyRefused(bool ardune, const QString& osState, const QString& toolRequest, const QString& installType);
    void copyRequest(bool ardune, const QString& osState, const CHIntent& installState, const QString& installType);
    void copyRequestStatus(const QString& osState);
    void copyArduneBaseline(const CHIntent& installState);
    void copyLegacyBaseline(const CHIntent& installState);
    void copyWaitTime();
    void copyOperationMode(const QString& installType);
    RetCode writeSchedule(const QString& osState);

    int nextScheduleState(const QString& requestState, const QString& mode, const QStringList& ids,
                          const QString& option, const QDateTime& scheduled);
    bool deployedAutomatically(const QString& mode);
    bool scheduledTimePassed(const QDateTime& scheduled);

    RetCode requestorFromRequest(const QString& current);
    RetCode reportChangedState(const QString& toolRequest, COperatingSystemSettingsNS& fresh);

    bool m_offline;
    COperatingSystemSettingsNS m_osSettings;
    CRIZeredSettingsNS m_settings;
    CRIZeredSystemInventoryNS m_inventory;
    CRIZeredNS m_root;
    CKMBTaskSettingsNS m_kmbTaskSettings;
    CTaskSettingsNS m_taskSettings;
    CVSKTaskQueueNS m_taskQueue;
    CRISAdapter* m_adapter; // not owned
    int m_taskQueueMemberCount;
    bool m_rootLoaded;
    bool m_settingsLoaded;
    bool m_inventoryLoaded;
    bool m_osSettingsReadAttempted;
    bool m_osSettingsPresent;
    bool m_kmbTaskSettingsLoaded;
    bool m_taskSettingsLoaded;
    int m_scheduleState;
    RetCode m_updateMode;
};
