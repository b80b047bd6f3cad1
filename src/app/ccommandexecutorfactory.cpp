/*
 * Turns a command id into a ready executor. create() finds the id's row in the command table and
 * passes the factory itself to the row's builder, which reads from it the flags and references
 * fixed at construction. The parameter helpers decide by the name tag of a record, in any letter
 * case, and tolerate null records. The clearing step and the backup record are made here because
 * graphs in several areas need them.
 */
#include "ccommandexecutorfactory.h"

#include "ccommandexecutor.h"
#include "chelpcommandexecutor.h"
#include "cclearstagingdirectorycommandexecutor.h"
#include "commandbuilders.h"
#include "commandtable.h"
#include "constants.h"
#include "global.h"

#include <stdexcept>

CCommandExecutorFactory::CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface)
    : CCommandExecutorFactory(adapter, risInterface, Options())
{}

// The adapter and the interface are kept as references, so both must outlive the factory; the
// option flags are copied and do not change afterwards.
CCommandExecutorFactory::CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface,
                                                 const Options& options)
    : m_adapter(adapter)
    , m_risInterface(risInterface)
    , m_service(options.service)
    , m_offlineEnvironment(options.offlineEnvironment)
    , m_silence(options.silence)
    , m_queuedMode(options.queuedMode)
{}

CCommandExecutorFactory::~CCommandExecutorFactory() = default;

bool CCommandExecutorFactory::create(int id, Parameters parameters, Executor& executor)
{
    const CommandRow* row = commandRow(id);
    // A row can exist without a builder. That counts as unsupported too, and the throw comes
    // before EXECUTOR is touched.
    if (!row || !row->build)
        unsupported();
    const Executor made = row->build(*this, parameters);
    if (!made)
        return false;
    // Assigned last, so a builder that throws or returns null leaves the caller's executor in
    // place.
    executor = made;
    return true;
}

void CCommandExecutorFactory::unsupported()
{
    throw std::runtime_error("Failed to initialize command execution object; unsupported command");
}

void CCommandExecutorFactory::getOptions(Parameters& parameters, bool& noAutoVerify, bool& offlineHighSecurity)
{
    if (anyNamed(parameters, PARAM_NOAUTOVERIFY))
        noAutoVerify = true;
    if (anyNamed(parameters, PARAM_OFFLINEHIGHSECURITY))
        offlineHighSecurity = true;
}

bool CCommandExecutorFactory::anyNamed(const Parameters& parameters, const QString& name)
{
    for (const QSharedPointer<CHIntent>& record : parameters) {
        bool ok = false;
        // The order of the && terms matters: ok is passed to gs() and must be tested after that
        // call. A read that leaves it false does not match, even if the text does.
        if (record && record->gs(PARAMETER_NAME_TAG, ok).compare(name, Qt::CaseInsensitive) == 0 && ok)
            return true;
    }
    return false;
}

bool CCommandExecutorFactory::firstNamed(const Parameters& parameters, const QString& name)
{
    // first() needs a non-empty list, hence the order of the tests. Later records do not count:
    // for the names "a", "force", firstNamed() denies "force" while anyNamed() finds it.
    if (parameters.isEmpty() || !parameters.first())
        return false;
    bool ok = false;
    return parameters.first()->gs(PARAMETER_NAME_TAG, ok).compare(name, Qt::CaseInsensitive) == 0 && ok;
}

QString CCommandExecutorFactory::firstValue(const Parameters& parameters, const QString& name, const QString& fallback)
{
    // FALLBACK stands in for a missing name only. A matching first record with a blank value gives
    // an empty string.
    if (!firstNamed(parameters, name))
        return fallback;
    bool ok = false;
    return parameters.first()->gs(PARAMETER_VALUE_TAG, ok).trimmed();
}

// The engine folder resolved; as given while it does not exist, so that a
// backup never lands in "/".
CCommandExecutorFactory::Parameters CCommandExecutorFactory::backupFileParameters(const QString& fileName)
{
    // With the folder /tmp/e, "a.xml" becomes "/tmp/e/a.xml", while "/opt/a.xml" is kept.
    QString folder = CGlobal::g_engineTmpDir.canonicalPath();
    if (folder.isEmpty())
        folder = CGlobal::g_engineTmpDir.absolutePath();
    // An absolute name stays as given: the deploy's backup lies beside the
    // program, where the restore after the tool's run looks for it.
    const QString path = QDir::isAbsolutePath(fileName) ? fileName : folder + QLatin1Char('/') + fileName;
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_NAME_TAG, PARAM_FILENAME);
    record->amm(PARAMETER_VALUE_TAG, path);
    return Parameters{record};
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildClearStagingStep()
{
    // Unlike the stand-alone clearing command below, which passes no options, this step is marked
    // internal and follows the factory's queued mode.
    CClearStagingDirectoryCommandExecutor::Options step;
    step.internalUse = true;
    step.queuedMode = m_queuedMode;
    return Executor(new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, step));
}

// ---- The builders of the framework's own executors.

namespace commandbuilders {

Executor help(Factory& factory, Parameters&)
{
    return Executor(new CHelpCommandExecutor(factory.service(), factory.silence(), factory.risInterface()));
}

Executor clearStaging(Factory& factory, Parameters&)
{
    return Executor(
        new CClearStagingDirectoryCommandExecutor(factory.service(), factory.silence(), factory.risInterface()));
}

} // namespace commandbuilders
