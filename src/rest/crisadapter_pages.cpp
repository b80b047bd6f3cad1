// The page layer: the documents of the tool's namespace, of the OS-settings
// namespace and the update task queue, read whole, written whole or one
// member at a time, and the first writes from the installed initial values.
#include "crisadapter.h"

#include "ckmbtasksettingsns.h"
#include "coperatingsystemsettingsns.h"
#include "constants.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "crizeredsysteminventoryns.h"
#include "ctasksettingsns.h"
#include "cvsktaskqueuens.h"
#include "global.h"
#include "logmacro.h"
#include "recordchecks.h"
#include "restconstants.h"

#include <QDir>

namespace {

const QString kKrtTempFolder = QStringLiteral("krt");

QString settingsPage()
{
    return RIZERED_SETTINGS_NS.toLower();
}

QString taskSettingsPage()
{
    return RIZERED_TASKSETTINGS_NS.toLower();
}

QString osSettingsPage()
{
    return OS_SETTINGS_NS.toLower();
}

// An empty segment names the base itself, which is how the tool's root page is addressed. A base
// that carries the expected ending takes the segment directly and gets a closing slash; any other
// base gets a slash in front of the segment and none after it.
QString joinedPage(const QString& base, const QString& ending, const QString& segment)
{
    if (segment.isEmpty())
        return base;
    if (base.endsWith(ending, Qt::CaseInsensitive))
        return base + segment + QLatin1Char('/');
    return base + QLatin1Char('/') + segment;
}

const QString kRootPageLabel = QStringLiteral("Krt root page");
const QString kSettingsPageLabel = QStringLiteral("Krt settings page");

// This exact overload wins over the template below for task settings, whose rule takes no refusal
// argument. The refusal therefore stays as it was, and a refused task settings page is reported
// only through the return code.
bool passes(const CTaskSettingsNS& record, recordchecks::Refusal*)
{
    return record.isValid();
}

template <typename Record>
bool passes(const Record& record, recordchecks::Refusal* refusal)
{
    return record.isValid(refusal);
}

// A validated read's outcome: the caller's record is assigned only from a
// page that was read and passed its rule; REFUSAL gets the rule's first
// failed check.
template <typename Record>
RetCode validatedRead(int code, Record& fresh, Record& record, const QString& failure,
                      recordchecks::Refusal* refusal = nullptr)
{
    // Only two special codes pass through to the caller, the one for no content and
    // RC_REST_TOOL_RETURNED_75. Every other failed read, a 404 included, becomes RC_FAILURE, just
    // as a page that breaks its rule does.
    RetCode result = RC_FAILURE;
    if (code == RC_SUCCESS)
        result = passes(fresh, refusal) ? RC_SUCCESS : RC_FAILURE;
    else if (code == RC_HTTP_NO_CONTENT || code == RC_REST_TOOL_RETURNED_75)
        result = static_cast<RetCode>(code);
    // The assignment goes through the base class, so it replaces the document content of the
    // caller's record and leaves whatever the derived class adds.
    if (result == RC_SUCCESS)
        static_cast<CHIntent&>(record) = fresh;
    else
        KRT_LOG_INFO(failure);
    return result;
}

// Keeps the page a rule refused, or forgets the one kept before.
template <typename Record>
void keepRefusal(const recordchecks::Refusal& refusal, const QString& page, const Record& fresh,
                 QSharedPointer<Record>& refused, QString& line)
{
    if (!refusal.failed()) {
        refused.clear();
        line.clear();
        return;
    }
    // The page is copied to the heap because the caller's fresh record is a local that ends with
    // the read.
    refused.reset(new Record(fresh));
    line = recordchecks::refusalLine(page, refusal);
}

} // namespace

// The name picks the namespace and, within the tool's namespace, the page; subName counts only for
// OS settings. The page helpers return lower case and the comparison is exact, so a name in
// another case would fall through to the tool's namespace.
QString CRISAdapter::pageUri(const QString& name, const QString& subName, bool forRead) const
{
    if (name == osSettingsPage()) {
        QString segment = subName;
        // The OS-settings task page is stored under the same segment as the tool's own task
        // settings, so the caller's name for it is swapped here. The two pages differ only in
        // their base.
        if (subName.compare(OS_KMBTASKSETTINGS_NS, Qt::CaseInsensitive) == 0)
            segment = RIZERED_TASKSETTINGS_NS;
        return joinedPage(m_osSettingsNsUri, OS_SETTINGS_URI_END_REDFISH, segment);
    }
    // The queue has a fixed address for reading only. A write under the same name would go to a
    // page below the tool's namespace.
    if (forRead && name == VSK_TASK_QUEUE.toLower())
        return UPDATETASKQUEUE_URI;
    return joinedPage(m_rizeredNsUri, RIZERED_URI_END_REDFISH, name);
}

// Reads one page without checking its content. A 404 on one of the tool's pages is taken as a
// missing registration: the tool registers and the read is tried once more. Because registration
// can throw std::runtime_error, so can this method and every getter built on it. The record
// changes only on success.
RetCode CRISAdapter::get(QString name, CHIntent& record, QString subName)
{
    const QString uri = pageUri(name, subName, true);
    if (uri.isEmpty())
        return RC_FAILURE;
    QSharedPointer<CHIntent> fetched;
    // The OS-settings pages exist only once an appliance wrote them: their
    // 404 is an expected absence and starts no registration.
    const bool applianceOwned = name == osSettingsPage();
    // The flag is a member because runRedfishLib, two calls further down, hands it to the client.
    // It is cleared straight after the request so that the next one does not inherit it.
    m_absenceExpected = applianceOwned;
    int code = funcRISGet(uri, fetched);
    m_absenceExpected = false;
    if (code == RC_HTTP_NOT_FOUND && !applianceOwned) {
        // With false, an adapter already marked as registered sends no new registration and only
        // attempts recovery from the register-sequence file. The second read happens either way,
        // and its code is final.
        initializeZKKRTNS(false);
        fetched.clear();
        code = funcRISGet(uri, fetched);
    }
    if (code == RC_SUCCESS && fetched)
        record = *fetched;
    return static_cast<RetCode>(code);
}

// Sends the record as it stands, with PUT to replace a page or PATCH to change part of it. No rule
// is applied here, so callers that need one check first, as putIfValid does. The reply body is
// dropped.
RetCode CRISAdapter::putPatch(CHIntent* record, QString name, QString operation, QString subName)
{
    const QString uri = pageUri(name, subName, false);
    if (uri.isEmpty() || record == nullptr)
        return RC_FAILURE;
    QByteArray output;
    return static_cast<RetCode>(performRIScalls(operation, uri, output, *record));
}

RetCode CRISAdapter::getRIZeredNS(CRIZeredNS& record)
{
    CRIZeredNS fresh;
    recordchecks::Refusal refusal;
    // The fresh record is passed by reference, so the rule sees what get stored in it whatever
    // order the arguments are evaluated in. The empty name selects the root page.
    const RetCode code = validatedRead(get(QString(), fresh, QString()), fresh, record,
                                       QStringLiteral("Failed to get data from krt name space"), &refusal);
    keepRefusal(refusal, kRootPageLabel, fresh, m_refusedRoot, m_rootRefusal);
    return code;
}

RetCode CRISAdapter::getRIZeredSettingsNS(CRIZeredSettingsNS& record)
{
    CRIZeredSettingsNS fresh;
    recordchecks::Refusal refusal;
    const RetCode code = validatedRead(get(settingsPage(), fresh, QString()), fresh, record,
                                       QStringLiteral("Failed to get data from krt settings name space"), &refusal);
    keepRefusal(refusal, kSettingsPageLabel, fresh, m_refusedSettings, m_settingsRefusal);
    return code;
}

// The root page's refusal comes first; the settings page's line shows only while the root has
// none. Each getter updates just its own line, so the answer reflects the latest read of each
// page.
QString CRISAdapter::pageRefusal() const
{
    return m_rootRefusal.isEmpty() ? m_settingsRefusal : m_rootRefusal;
}

RetCode CRISAdapter::getTaskSettingsNS(CTaskSettingsNS& record)
{
    CTaskSettingsNS fresh;
    return validatedRead(get(taskSettingsPage(), fresh, QString()), fresh, record,
                         QStringLiteral("Failed to get data from krt tasksettings name space"));
}

// No rule is applied to the inventory, and the code from get is returned unchanged, so a caller
// can still tell a 404 from other failures.
RetCode CRISAdapter::getRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& record)
{
    KRT_LOG_INFO(QStringLiteral("Reading from SystemInventory RIS"));
    return get(RIZERED_SYSTEM_INVENTORY_NS.toLower(), record, QString());
}

RetCode CRISAdapter::getOperatingSystemSettingsNS(COperatingSystemSettingsNS& record)
{
    return get(osSettingsPage(), record, OS_FWSETTINGS_NS);
}

RetCode CRISAdapter::getKMBTaskSettingsNS(CKMBTaskSettingsNS& record)
{
    return get(osSettingsPage(), record, OS_KMBTASKSETTINGS_NS);
}

// Reads into a fresh record so that a failed read leaves the caller's queue as it was. Unlike
// validatedRead, it applies no rule and returns the original code.
RetCode CRISAdapter::getVSKTaskQueueNS(CVSKTaskQueueNS& record)
{
    CVSKTaskQueueNS fresh;
    const RetCode code = get(VSK_TASK_QUEUE.toLower(), fresh, QString());
    if (code != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to get data from vsk task queue name space"));
        return code;
    }
    static_cast<CHIntent&>(record) = fresh;
    return RC_SUCCESS;
}

// The caller evaluates the record's rule before this call. When it failed, nothing is sent and the
// page on the management processor stays as it is.
RetCode CRISAdapter::putIfValid(CHIntent& record, bool valid, const QString& name, const QString& failure)
{
    if (!valid) {
        KRT_LOG_INFO(failure);
        return RC_FAILURE;
    }
    return putPatch(&record, name, REST_PUT, QString());
}

RetCode CRISAdapter::putRIZeredNS(CRIZeredNS& record)
{
    return putIfValid(record, record.isValid(), QString(), QStringLiteral("Failed to put into zkkrt name space"));
}

RetCode CRISAdapter::putRIZeredSettingsNS(CRIZeredSettingsNS& record)
{
    return putIfValid(record, record.isValid(), settingsPage(),
                      QStringLiteral("Failed to put into krt settings name space"));
}

RetCode CRISAdapter::putRIZeredTasksettingsNS(CTaskSettingsNS& record)
{
    return putIfValid(record, record.isValid(), taskSettingsPage(),
                      QStringLiteral("Failed to put into krt tasksettings name space"));
}

RetCode CRISAdapter::putTaskSettingsNS(CTaskSettingsNS& record)
{
    return putRIZeredTasksettingsNS(record);
}

RetCode CRISAdapter::putRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& record)
{
    return putPatch(&record, RIZERED_SYSTEM_INVENTORY_NS.toLower(), REST_PUT, QString());
}

RetCode CRISAdapter::patchKMBTaskSettingsNS(CKMBTaskSettingsNS& record)
{
    return putPatch(&record, osSettingsPage(), REST_PATCH, OS_KMBTASKSETTINGS_NS);
}

// Builds a document holding just the named member and patches the page with it, so other changes
// in the record are not sent. If the member cannot be read as the given type, the call fails
// before any request.
RetCode CRISAdapter::patchMember(CHIntent& record, const QString& member, MemberType type, const QString& name,
                                 const QString& subName)
{
    CHIntent document;
    if (!copySingleMemberFromHIntent(record, document, member, type))
        return RC_FAILURE;
    return putPatch(&document, name, REST_PATCH, subName);
}

RetCode CRISAdapter::patchRIZeredNS(CRIZeredNS& record, QString member, MemberType type)
{
    return patchMember(record, member, type, QString(), QString());
}

RetCode CRISAdapter::patchRIZeredSettingsNS(CRIZeredSettingsNS& record, QString member, MemberType type)
{
    return patchMember(record, member, type, settingsPage(), QString());
}

RetCode CRISAdapter::patchTaskSettingsNS(CTaskSettingsNS& record, QString member, MemberType type)
{
    return patchMember(record, member, type, taskSettingsPage(), QString());
}

RetCode CRISAdapter::patchOperatingSystemSettingsNS(COperatingSystemSettingsNS& record, QString member, MemberType type)
{
    return patchMember(record, member, type, osSettingsPage(), OS_FWSETTINGS_NS);
}

bool CRISAdapter::readInitialValues(const QString& path, CHIntent& record)
{
    // The file helper returns true on failure, while this method returns true on success, so its
    // callers can write the test the usual way round.
    if (!getHIntentFromJSONFile(path, record))
        return true;
    KRT_LOG_INFO(QStringLiteral("Failed to read initial values from %1").arg(path));
    return false;
}

// Starts from the installed file, then replaces the staging directory and service version with
// values of this installation before the page is checked and written. The caller's record is
// changed even when the write fails.
RetCode CRISAdapter::initRIZeredNS(CRIZeredNS& record)
{
    if (!readInitialValues(installedFile(ZKKRT_JSON), record))
        return RC_FAILURE;
    QString tempPath;
    CGlobal::getTempPath(tempPath);
    // With a temporary path of /tmp this gives /tmp/krt, and the staging directory is then placed
    // below it.
    const QString krtTemp = QDir(tempPath).absoluteFilePath(kKrtTempFolder);
    // Whatever the file holds for them, of whatever type.
    record.removeMember(STAGING_DIRECTORY_TAG);
    record.amm(STAGING_DIRECTORY_TAG, QDir(krtTemp).absoluteFilePath(STAGING_DIRECTORY_NAME));
    record.removeMember(SERVICE_VERSION_TAG);
    record.amm(SERVICE_VERSION_TAG, KRT_SERVICE_VERSION);
    return putRIZeredNS(record);
}

RetCode CRISAdapter::initRIZeredSettingsNS(CRIZeredSettingsNS& record)
{
    if (!readInitialValues(m_settingsInitialFile, record))
        return RC_FAILURE;
    return putRIZeredSettingsNS(record);
}

RetCode CRISAdapter::initRIZeredTasksettingsNS(CTaskSettingsNS& record)
{
    if (!readInitialValues(installedFile(ZKKRT_TASKSETTINGS_JSON), record))
        return RC_FAILURE;
    return putRIZeredTasksettingsNS(record);
}

// This is more than a query: on a 404, get registers the tool and reads again, so the namespace
// may exist because of this call. Any other failure, such as a refused login, also gives false.
bool CRISAdapter::doesZKKRTNameSpaceExists()
{
    CRIZeredNS root;
    return get(QString(), root, QString()) == RC_SUCCESS;
}

// Patches any address with the caller's document, without page names or rules. A null body fails
// before a request is made.
RetCode CRISAdapter::executeRawPatchCommand(QSharedPointer<CHIntent> body, QString uri, bool)
{
    if (!body)
        return RC_FAILURE;
    QByteArray output;
    CHIntent document(*body);
    return static_cast<RetCode>(performRIScalls(REST_PATCH, uri, output, document));
}
