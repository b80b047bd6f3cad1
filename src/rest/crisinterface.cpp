// The namespace cache: which record a name means, when a page is read, the
// typed reads and the whole records.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"
#include "recordchecks.h"

#include <stdexcept>

namespace {

// Only builds the exception, so the throw stays visible in the caller. The text goes through UTF-8
// because std::runtime_error takes a byte string.
std::runtime_error typeMismatch(const QString& member)
{
    return std::runtime_error(
        QStringLiteral("Type mismatch when reading field %1 from Vsk").arg(member).toUtf8().toStdString());
}

// A member of the expected type of the loaded record, read with GET; the
// namespace that cannot be loaded gives NEUTRAL.
template <typename T, typename Get>
T typedRead(CRISInterface& cache, const QString& ns, const QString& member, QVariant::Type type, T neutral, Get get)
{
    // The load comes first because selectNSObject() loads nothing. A name without a record passes
    // this test, since initialize() gives RC_SUCCESS for it, and is then read as an empty
    // document.
    if (cache.initialize(ns) != RC_SUCCESS)
        return neutral;
    // The checks run on a copy because verifyType() takes a non-const reference; the cached record
    // itself is not handed out.
    CHIntent copy = cache.selectNSObject(ns);
    CRISInterface::verifyType(copy, member, type);
    bool ok = false;
    const T value = get(copy, ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Unable to read %1 from %2 name space").arg(member, ns).toUtf8().toStdString());
    return value;
}

} // namespace

// Nothing is read here. With every loaded flag false, the first access to a namespace does its
// read, so constructing the object costs no request and cannot fail on one.
CRISInterface::CRISInterface(CRISAdapter& adapter, bool offline)
    : m_offline(offline)
    , m_adapter(&adapter)
    , m_taskQueueMemberCount(0)
    , m_rootLoaded(false)
    , m_settingsLoaded(false)
    , m_inventoryLoaded(false)
    , m_osSettingsReadAttempted(false)
    , m_osSettingsPresent(false)
    , m_kmbTaskSettingsLoaded(false)
    , m_taskSettingsLoaded(false)
    , m_scheduleState(1)
    , m_updateMode(RC_QUEUED_UPDATE_NOT_APPLICABLE)
{}

CRISInterface::~CRISInterface() = default;

// The pointer leads into this object's own member, so it must not outlive the object, and a change
// made through it changes the cache. It says nothing about whether the page was loaded: callers
// that need current content call initialize() first.
CHIntent* CRISInterface::record(const QString& ns)
{
    if (ns == RIZERED_NS)
        return &m_root;
    if (ns == RIZERED_SETTINGS_NS)
        return &m_settings;
    if (ns == RIZERED_TASKSETTINGS_NS)
        return &m_taskSettings;
    if (ns == RIZERED_SYSTEM_INVENTORY_NS)
        return &m_inventory;
    if (ns == OS_SETTINGS_NS)
        return &m_osSettings;
    if (ns == OS_KMBTASKSETTINGS_NS)
        return &m_kmbTaskSettings;
    if (ns == VSK_TASK_QUEUE)
        return &m_taskQueue;
    return nullptr;
}

CHIntent* CRISInterface::writableRecord(const QString& ns)
{
    return ns == VSK_TASK_QUEUE ? nullptr : record(ns);
}

// A tool page that cannot be read is explained by the management
// processor's state when it can be (by throwing); it is read again next time.
RetCode CRISInterface::loadedToolPage(bool& loaded, RetCode code)
{
    if (code == RC_SUCCESS) {
        loaded = true;
        return RC_SUCCESS;
    }
    // LOADED is still false here. When this call throws, the code below is not returned, so
    // callers of initialize() must expect either an exception or a failure code.
    m_adapter->VskversionAndFWLcheckMessaging();
    return code;
}

// Each branch tests the name together with its flag, so a loaded namespace falls through them all
// to the final RC_SUCCESS, as an unknown name does. A new namespace needs a branch here, an entry
// in record() and, if it can be read again, one in unInitialize().
RetCode CRISInterface::initialize(QString ns)
{
    if (ns == RIZERED_NS && !m_rootLoaded) {
        RetCode code = m_adapter->getRIZeredNS(m_root);
        // No content means that the page does not exist yet: it is then created, and the code of
        // that attempt decides whether the namespace counts as loaded.
        if (code == RC_HTTP_NO_CONTENT)
            code = m_adapter->initRIZeredNS(m_root);
        return loadedToolPage(m_rootLoaded, code);
    }
    if (ns == RIZERED_SETTINGS_NS && !m_settingsLoaded) {
        RetCode code = m_adapter->getRIZeredSettingsNS(m_settings);
        if (code == RC_HTTP_NO_CONTENT)
            code = m_adapter->initRIZeredSettingsNS(m_settings);
        return loadedToolPage(m_settingsLoaded, code);
    }
    if (ns == RIZERED_TASKSETTINGS_NS && !m_taskSettingsLoaded) {
        // Must precede the read below: it PUTs the appliance's tasks to the tool's page, which is
        // then read back. Its result is ignored, so without usable appliance data the page is read
        // as it stands. It loads only OS_KMBTASKSETTINGS_NS, so it does not come back into this
        // branch.
        syncTaskSettingsFromKMB();
        return loadedToolPage(m_taskSettingsLoaded, m_adapter->getTaskSettingsNS(m_taskSettings));
    }
    if (ns == RIZERED_SYSTEM_INVENTORY_NS && !m_inventoryLoaded)
        return loadedToolPage(m_inventoryLoaded, m_adapter->getRIZeredSystemInventoryNS(m_inventory));
    if (ns == OS_SETTINGS_NS && !m_osSettingsReadAttempted) {
        const RetCode code = m_adapter->getOperatingSystemSettingsNS(m_osSettings);
        // Set whatever the code was: a failed read is not repeated. Only that first call returns
        // the failure; later ones reach RC_SUCCESS at the end until unInitialize() clears the
        // flag. m_osSettingsPresent tells whether the page was found.
        m_osSettingsReadAttempted = true;
        m_osSettingsPresent = code == RC_SUCCESS;
        return code;
    }
    if (ns == OS_KMBTASKSETTINGS_NS && !m_kmbTaskSettingsLoaded) {
        const RetCode code = m_adapter->getKMBTaskSettingsNS(m_kmbTaskSettings);
        // Unlike the OS settings, a failed read leaves the flag false, so the next access tries
        // again.
        m_kmbTaskSettingsLoaded = code == RC_SUCCESS;
        return code;
    }
    if (ns == VSK_TASK_QUEUE)
        return m_adapter->getVSKTaskQueueNS(m_taskQueue);
    return RC_SUCCESS;
}

// Only flags change; the old record is still what selectNSObject() copies until the next load. The
// two task-settings namespaces are not handled here, so once loaded they stay loaded.
void CRISInterface::unInitialize(QString ns)
{
    if (ns == RIZERED_NS)
        m_rootLoaded = false;
    else if (ns == RIZERED_SETTINGS_NS)
        m_settingsLoaded = false;
    else if (ns == RIZERED_SYSTEM_INVENTORY_NS)
        m_inventoryLoaded = false;
    else if (ns == OS_SETTINGS_NS)
        m_osSettingsReadAttempted = m_osSettingsPresent = false;
}

RetCode CRISInterface::syncTaskSettingsFromKMB()
{
    // The getter drops the load's code, so isValid() is what stops a page that could not be read
    // from being copied.
    CKMBTaskSettingsNS appliance = getKMBTaskSettingsNS();
    if (!appliance.isValid()) {
        KRT_LOG_WARN(QStringLiteral("Invalid data found in zkserversetting/tasksettings"));
        return RC_FAILURE;
    }
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> tasks = recordchecks::documentList(appliance, TASK_SETTINGS_TAG, ok);
    if (!ok) {
        KRT_LOG_WARN(QStringLiteral("Unable to read TaskSettings from zkserversetting/tasksettings"));
        return RC_FAILURE;
    }
    // A fresh record carries the task list alone; it replaces the whole cached task-settings
    // record, not just that member.
    CTaskSettingsNS copied;
    copied.amm(TASK_SETTINGS_TAG, tasks, false);
    return setTaskSettingsNS(copied);
}

CHIntent CRISInterface::selectNSObject(QString ns)
{
    const CHIntent* cached = record(ns);
    return cached ? CHIntent(*cached) : CHIntent();
}

void CRISInterface::verifyType(CHIntent& record, QString member, QVariant::Type expected)
{
    if (record.type(member) != static_cast<int>(expected))
        throw typeMismatch(member);
}

int CRISInterface::getInteger(QString ns, QString member)
{
    // Integers are held in the record as LongLong, so that is the type to expect although the
    // result is an int.
    return typedRead(*this, ns, member, QVariant::LongLong, 0,
                     [&](const CHIntent& r, bool& ok) { return r.gi(member, ok); });
}

QString CRISInterface::getString(QString ns, QString member)
{
    return typedRead(*this, ns, member, QVariant::String, QString(),
                     [&](const CHIntent& r, bool& ok) { return r.gs(member, ok); });
}

bool CRISInterface::getBool(QString ns, QString member)
{
    return typedRead(*this, ns, member, QVariant::Bool, false,
                     [&](const CHIntent& r, bool& ok) { return r.gb(member, ok); });
}

QSharedPointer<CHIntent> CRISInterface::getHIntent(QString ns, QString member)
{
    if (initialize(ns) != RC_SUCCESS)
        return QSharedPointer<CHIntent>();
    bool ok = false;
    // The flag is dropped on purpose: an absent member is no error here, in contrast to
    // typedRead().
    return selectNSObject(ns).gh(member, ok);
}

QList<QSharedPointer<CHIntent>> CRISInterface::getHIntentList(QString ns, QString member)
{
    if (initialize(ns) != RC_SUCCESS)
        return QList<QSharedPointer<CHIntent>>();
    bool ok = false;
    return selectNSObject(ns).ghl(member, ok);
}

bool CRISInterface::hasMember(QString ns, QString member)
{
    if (initialize(ns) != RC_SUCCESS)
        return false;
    // The pointer is null for an unknown name, for which the load above succeeded.
    const CHIntent* cached = record(ns);
    return cached && cached->hasMember(member);
}

CRIZeredNS CRISInterface::getRIZeredNS()
{
    // The code is ignored but an exception passes through. After a failed load the caller gets the
    // record as the cache has it, which may be empty or from an earlier read.
    initialize(RIZERED_NS);
    return m_root;
}

CRIZeredSettingsNS CRISInterface::getRIZeredSettingsNS()
{
    initialize(RIZERED_SETTINGS_NS);
    return m_settings;
}

CRIZeredNS CRISInterface::getRIZeredNSAsHeld()
{
    // The refused page is consulted only after a failed load, and tested for null before it is
    // dereferenced below. If neither exists, the cached record is the answer.
    if (initialize(RIZERED_NS) == RC_SUCCESS || !m_adapter->refusedRootPage())
        return m_root;
    return *m_adapter->refusedRootPage();
}

CRIZeredSettingsNS CRISInterface::getRIZeredSettingsNSAsHeld()
{
    if (initialize(RIZERED_SETTINGS_NS) == RC_SUCCESS || !m_adapter->refusedSettingsPage())
        return m_settings;
    return *m_adapter->refusedSettingsPage();
}

QString CRISInterface::pageRefusal() const
{
    return m_adapter->pageRefusal();
}

bool CRISInterface::takeSettingsRefusedForBaselineUri()
{
    const QSharedPointer<CRIZeredSettingsNS> held = m_adapter->refusedSettingsPage();
    // A refused root page rules this out, because accepting the Settings would not be enough.
    if (!held || m_adapter->refusedRootPage())
        return false;
    // Finds out whether the URI is the only cause: a copy gets BASELINE_URI_NONE in its place and
    // is validated again. If it is still invalid, another member is at fault and nothing changes.
    CRIZeredSettingsNS withoutUri(*held);
    withoutUri.amm(URI_BASELINE_TAG, BASELINE_URI_NONE);
    if (!withoutUri.isValid())
        return false;
    // The page goes in as it was read, with the refused URI, not the probing copy.
    static_cast<CHIntent&>(m_settings) = *held;
    // Without the flag the next initialize() would read the page again and replace the record just
    // accepted.
    m_settingsLoaded = true;
    return true;
}

CTaskSettingsNS CRISInterface::getTaskSettingsNS()
{
    // The first call may also write: loading this namespace first sends the appliance's tasks to
    // the tool's page.
    initialize(RIZERED_TASKSETTINGS_NS);
    return m_taskSettings;
}

CKMBTaskSettingsNS CRISInterface::getKMBTaskSettingsNS()
{
    initialize(OS_KMBTASKSETTINGS_NS);
    return m_kmbTaskSettings;
}

COperatingSystemSettingsNS CRISInterface::getOperatingSystemSettingsNS()
{
    initialize(OS_SETTINGS_NS);
    return m_osSettings;
}

RetCode CRISInterface::getRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& out)
{
    initialize(RIZERED_SYSTEM_INVENTORY_NS);
    // The flag is tested instead of the code above; it is true both after a load just made and
    // after an earlier one.
    if (!m_inventoryLoaded)
        return RC_FAILURE;
    static_cast<CHIntent&>(out) = m_inventory;
    KRT_LOG_INFO(QStringLiteral("Reading from the System Inventory RIS"));
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    return RC_SUCCESS;
}

RetCode CRISInterface::setRIZeredNS(CRIZeredNS record)
{
    // The cache is replaced before the PUT and not restored if that fails. The loaded flag stays
    // as it was, so if the page was never loaded, the next initialize() reads it and overwrites
    // this record. The other whole-record setters work the same way.
    static_cast<CHIntent&>(m_root) = record;
    return m_adapter->putRIZeredNS(m_root);
}

RetCode CRISInterface::setRIZeredSettingsNS(CRIZeredSettingsNS record)
{
    static_cast<CHIntent&>(m_settings) = record;
    return m_adapter->putRIZeredSettingsNS(m_settings);
}

RetCode CRISInterface::setRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS record)
{
    static_cast<CHIntent&>(m_inventory) = record;
    return m_adapter->putRIZeredSystemInventoryNS(m_inventory);
}

RetCode CRISInterface::setTaskSettingsNS(CTaskSettingsNS record)
{
    static_cast<CHIntent&>(m_taskSettings) = record;
    return m_adapter->putTaskSettingsNS(m_taskSettings);
}

RetCode CRISInterface::clearRIZeredSystemInventoryNS()
{
    // An empty record is sent as a whole, and the cached inventory becomes empty with it.
    return setRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS());
}

QString CRISInterface::getZKKRTProviderType()
{
    initialize(RIZERED_NS);
    bool ok = false;
    const QString type = m_root.gs(ODATA_TYPE, ok);
    return ok ? type : QString();
}
