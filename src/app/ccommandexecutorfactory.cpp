#include "ccommandexecutorfactory.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "chelpcommandexecutor.h"
#include "cclearstagingdirectorycommandexecutor.h"
#include "constants.h"
#include "global.h"

#include <stdexcept>

CCommandExecutorFactory::CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface, bool service,
                                                 bool offlineEnvironment, bool silence, bool queuedMode)
    : m_adapter(adapter)
    , m_risInterface(risInterface)
    , m_service(service)
    , m_offlineEnvironment(offlineEnvironment)
    , m_silence(silence)
    , m_queuedMode(queuedMode)
{}

CCommandExecutorFactory::~CCommandExecutorFactory() = default;

const QHash<int, CCommandExecutorFactory::Builder>& CCommandExecutorFactory::builders()
{
    typedef CCommandExecutorFactory F;
    static const QHash<int, Builder> table{
        {CCommand::CMD_HELP, &F::buildHelp},
        {CCommand::CMD_STATUS, &F::buildStatus},
        {CCommand::CMD_STAGE, &F::buildStage},
        {CCommand::CMD_DEPLOY, &F::buildDeploy},
        {CCommand::CMD_DEPLOYREBOOT, &F::buildDeployReboot},
        {CCommand::CMD_SET, &F::buildSet},
        {CCommand::CMD_IMPORTCONFIG, &F::buildImportConfig},
        {CCommand::CMD_EXPORTCONFIG, &F::buildExportConfig},
        {CCommand::CMD_REGISTER, &F::buildRegister},
        {CCommand::CMD_DEREGISTER, &F::buildDeregister},
        {CCommand::CMD_CLEARSTAGING, &F::buildClearStaging},
        {CCommand::CMD_ACTIVATE, &F::buildActivate},
        {CCommand::CMD_STOP, &F::buildStop},
        {CCommand::CMD_START, &F::buildStart},
        {CCommand::CMD_VERSION, &F::buildVersion},
        {CCommand::CMD_DEPLOYFINISH, &F::buildDeployFinish},
        {CCommand::CMD_VERIFY, &F::buildVerify},
        {CCommand::CMD_RECOVER, &F::buildRecover},
        {CCommand::CMD_ISSELFUPDATE, &F::buildIsSelfUpdate},
        {CCommand::CMD_CONFIGURE, &F::buildConfigure},
        {CCommand::CMD_SCHEDULE, &F::buildSchedule},
        {CCommand::CMD_IMPORTKEYS, &F::buildImportKeys},
        {CCommand::CMD_IMPORTCONFIGFROMQLB, &F::buildImportConfigFromQlb},
        {CCommand::CMD_VSKQUEUEDUPDATE, &F::buildQueuedDeployFinish},
        {CCommand::CMD_CLEARVSKCREDS, &F::buildClearVskCreds},
    };
    return table;
}

QList<int> CCommandExecutorFactory::builtIds()
{
    return builders().keys();
}

bool CCommandExecutorFactory::create(int id, Parameters parameters, Executor& executor)
{
    const Builder build = builders().value(id, nullptr);
    if (!build)
        unsupported();
    const Executor made = (this->*build)(parameters);
    if (!made)
        return false;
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
        if (record && record->gs(PARAMETER_NAME_TAG, ok).compare(name, Qt::CaseInsensitive) == 0 && ok)
            return true;
    }
    return false;
}

bool CCommandExecutorFactory::firstNamed(const Parameters& parameters, const QString& name)
{
    if (parameters.isEmpty() || !parameters.first())
        return false;
    bool ok = false;
    return parameters.first()->gs(PARAMETER_NAME_TAG, ok).compare(name, Qt::CaseInsensitive) == 0 && ok;
}

QString CCommandExecutorFactory::firstValue(const Parameters& parameters, const QString& name, const QString& fallback)
{
    if (!firstNamed(parameters, name))
        return fallback;
    bool ok = false;
    return parameters.first()->gs(PARAMETER_VALUE_TAG, ok).trimmed();
}

// The engine folder resolved; as given while it does not exist, so that a
// backup never lands in "/".
CCommandExecutorFactory::Parameters CCommandExecutorFactory::backupFileParameters(const QString& fileName)
{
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

// ---- Rows of the framework's own executors.

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildHelp(Parameters&)
{
    return Executor(new CHelpCommandExecutor(m_service, m_silence, m_risInterface));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildClearStaging(Parameters&)
{
    return Executor(new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, false, false));
}
