/*
 * Restores settings by turning a file into a list of records and passing that list to a separate
 * set executor. The order is fixed: the permission check on the stored request state, the settings
 * import, then the inventory import if everything is restored or a self-update runs. A fallback
 * record among the parameters decides between a strict read, where a faulty file stops the import,
 * and a tolerant one that merges two files. The code returned speaks for the settings alone.
 */
#include "cimportconfigcommandexecutor.h"

#include "ccommand.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"
#include "words.h"

#include <QFileInfo>
#include <QStringList>

namespace {} // namespace

// A reference to risInterface is kept, so it must outlive this object. The set executor is
// dereferenced when records are applied, so it must not be null.
CImportConfigCommandExecutor::CImportConfigCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                                           QList<QSharedPointer<CHIntent>> parameters,
                                                           QSharedPointer<CCommandExecutor> set, bool importEverything,
                                                           bool offlineEnvironment)
    : CCommandExecutor(service, silence, &risInterface)
    , m_risInterface(risInterface)
    , m_parameters(parameters)
    , mp_set(set)
    , m_importEverything(importEverything)
    , m_offlineEnvironment(offlineEnvironment)
    , m_reader(risInterface)
{}

CImportConfigCommandExecutor::~CImportConfigCommandExecutor() = default;

bool CImportConfigCommandExecutor::isCommandAllowed()
{
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool selfUpdate = m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    // A self-update adds the staged, scheduled and installing states to those accepted below.
    // Without one, a staged request falls through and passes only if the operation mode lets it.
    if (selfUpdate && isOneOf(state, {REQUEST_STATE_STAGED, REQUEST_STATE_SCHEDULED, REQUEST_STATE_INSTALLING}))
        return true;
    if (isOneOf(state,
                {REQUEST_STATE_IDLE, REQUEST_STATE_PENDING, REQUEST_STATE_STAGE_FAILED, REQUEST_STATE_INSTALL_FAILED,
                 REQUEST_STATE_ACTIVATED, REQUEST_STATE_ACTIVATE_FAILED, REQUEST_STATE_INSTALLED_PENDING_REBOOT}))
        return true;
    // In offline operation mode the request state no longer matters, unless the executor was built
    // for an offline environment, which closes this way through.
    if (!m_offlineEnvironment
        && m_risInterface.getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG)
                   .compare(OPERATION_MODE_OFFLINE, Qt::CaseInsensitive)
               == 0)
        return true;
    printUserMessage(CImportConfigReader::refusal(state), true, true, MSG_INFO, 0);
    return false;
}

int CImportConfigCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    printUserMessage(QStringLiteral("Importing configuration settings"), true, true, MSG_INFO, 0);
    // The result is held until the inventory is dealt with: that import runs even after a failed
    // settings import, and its own failure goes to the log without changing the return code.
    const int result = importSettings(filePath());
    if (m_importEverything || m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG))
        importSystemInventory();
    return result;
}

// The first record's FILENAME, the name compared exactly; else empty.
QString CImportConfigCommandExecutor::filePath() const
{
    if (m_parameters.isEmpty() || !m_parameters.first())
        return QString();
    bool named = false;
    bool valued = false;
    const CHIntent& first = *m_parameters.first();
    // The gs call on the left of the || sets named, so the flag has to be tested after it. A
    // FILENAME in a later record is not seen.
    if (first.gs(PARAMETER_NAME_TAG, named) != PARAM_FILENAME || !named)
        return QString();
    const QString path = first.gs(PARAMETER_VALUE_TAG, valued);
    return valued ? path : QString();
}

int CImportConfigCommandExecutor::importSettings(const QString& path)
{
    QString fallback;
    // A fallback record selects the merge even when its value is empty; the backup then stands
    // alone but is still read entry by entry. The reader makes the configFileProblem check itself
    // on that route.
    if (fallbackFile(fallback))
        return importEachEntry(path, fallback);
    const QString problem = CCommand::configFileProblem(path);
    if (!problem.isEmpty()) {
        printUserMessage(problem, true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    QList<QSharedPointer<CHIntent>> records;
    if (!readConfigFileContents(path, records)) {
        printUserMessage(m_reader.readFailure(path), true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    // A masked URI would otherwise be applied over the stored one. On the fallback route
    // readWithFallback does this.
    CImportConfigReader::dropMaskedBaselineUri(records);
    return CImportConfigReader::apply(*this, *mp_set, records);
}

// A restore that must not lose a setting the backup cannot give.
int CImportConfigCommandExecutor::importEachEntry(const QString& path, const QString& fallback)
{
    QList<QSharedPointer<CHIntent>> records;
    if (!m_reader.readWithFallback(path, fallback, records, m_silence)) {
        printUserMessage(QStringLiteral("Error while reading config file %1").arg(path), true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    return CImportConfigReader::apply(*this, *mp_set, records);
}

// Whether a record names the fallback file: FILE its value, empty for none.
bool CImportConfigCommandExecutor::fallbackFile(QString& file) const
{
    // Unlike FILENAME, this record may stand anywhere in the list, and null records are passed
    // over. The first match ends the search.
    for (const QSharedPointer<CHIntent>& record : m_parameters) {
        bool named = false;
        if (!record || record->gs(PARAMETER_NAME_TAG, named) != PARAM_FALLBACKFILE || !named)
            continue;
        bool valued = false;
        file = record->gs(PARAMETER_VALUE_TAG, valued);
        return true;
    }
    return false;
}

void CImportConfigCommandExecutor::importSystemInventory()
{
    KRT_LOG_INFO(QStringLiteral("Importing system inventory content"));
    CRIZeredSystemInventoryNS inventory;
    if (importSystemInventoryNS(inventory) != 0) {
        KRT_LOG_ERROR(QStringLiteral("Failed to import system inventory name space content"));
        return;
    }
    if (m_risInterface.setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to import system inventory name space content"));
    else
        KRT_LOG_INFO(QStringLiteral("Successfully imported system inventory name space content"));
}

bool CImportConfigCommandExecutor::readConfigFileContents(QString path, QList<QSharedPointer<CHIntent>>& records)
{
    return m_reader.read(path, records, m_silence);
}

bool CImportConfigCommandExecutor::isConfigParameterNameValid(QString name, int& id)
{
    return m_reader.isNameValid(name, id);
}

bool CImportConfigCommandExecutor::isConfigParameterValueValid(int id, QString& value)
{
    return m_reader.isValueValid(id, value, m_silence);
}

// Each failure returns before the assignment at the end, so the caller's object changes only with
// result 0.
int CImportConfigCommandExecutor::importSystemInventoryNS(CHIntent& inventory)
{
    const QString path = m_risInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG) + QLatin1Char('/')
                         + EXPORT_SYSTEM_INVENTORY_FILE_NAME;
    if (!QFileInfo::exists(path)) {
        KRT_LOG_ERROR(QStringLiteral("File %1 does not exists").arg(path));
        return 1;
    }
    QByteArray text;
    if (!CGlobal::readRegularFile(path, text)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to read from %1").arg(path));
        return 1;
    }
    const QSharedPointer<CHIntent> parsed = CHIntent::toHIntentFromJson(QString::fromUtf8(text));
    // JSON without members counts as a failure; it would otherwise be handed on as an empty
    // inventory.
    if (!parsed || parsed->getMemberList().isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("Failed to create JSON out of %1").arg(path));
        return 1;
    }
    parsed->removeMember(TYPE_TAG);
    parsed->removeMember(ODATA_TYPE);
    inventory = *parsed;
    return 0;
}
