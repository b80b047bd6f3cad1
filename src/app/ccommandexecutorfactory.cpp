#include "ccommandexecutorfactory.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "chelpcommandexecutor.h"
#include "cclearstagingdirectorycommandexecutor.h"
#include "constants.h"
#include "global.h"

#include <stdexcept>

CCommandExecutorFactory::CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface,
                                                 bool service, bool offlineEnvironment, bool silence,
                                                 bool queuedMode)
    : m_adapter(adapter),
      m_risInterface(risInterface),
      m_service(service),
      m_offlineEnvironment(offlineEnvironment),
      m_silence(silence),
      m_queuedMode(queuedMode)
{
}

CCommandExecutorFactory::~CCommandExecutorFactory() = default;

bool CCommandExecutorFactory::create(int id, Parameters parameters, Executor& executor)
{
    [[maybe_unused]] const bool serverSettings = anyNamed(parameters, PARAM_SERVERSETTINGS);
    Executor made;
    switch (id) {
    case CCommand::CMD_HELP: made = buildHelp(); break;
    case CCommand::CMD_STATUS: made = buildStatus(serverSettings); break;
    case CCommand::CMD_CLEARSTAGING: made = buildClearStaging(); break;
    case CCommand::CMD_ACTIVATE: made = buildActivate(parameters); break;
    case CCommand::CMD_DEPLOY: made = buildDeploy(parameters); break;
    case CCommand::CMD_DEPLOYREBOOT: made = buildDeployReboot(parameters); break;
    case CCommand::CMD_DEPLOYFINISH: made = buildDeployFinish(parameters); break;
    case CCommand::CMD_STAGE: made = buildStage(); break;
    case CCommand::CMD_REGISTER: made = buildRegister(); break;
    case CCommand::CMD_DEREGISTER: made = buildDeregister(); break;
    case CCommand::CMD_STOP: made = buildStop(); break;
    case CCommand::CMD_START: made = buildStart(); break;
    case CCommand::CMD_SET: made = buildSet(parameters); break;
    case CCommand::CMD_EXPORTCONFIG: made = buildExportConfig(parameters); break;
    case CCommand::CMD_IMPORTCONFIG: made = buildImportConfig(parameters); break;
    case CCommand::CMD_IMPORTCONFIGFROMQLB: made = buildImportConfigFromQlb(parameters); break;
    case CCommand::CMD_CONFIGURE: made = buildConfigure(parameters, serverSettings); break;
    case CCommand::CMD_VERSION: made = buildVersion(parameters); break;
    case CCommand::CMD_ISSELFUPDATE: made = buildIsSelfUpdate(); break;
    case CCommand::CMD_IMPORTKEYS: made = buildImportKeys(parameters); break;
    case CCommand::CMD_VERIFY: made = buildVerify(); break;
    case CCommand::CMD_RECOVER: made = buildRecover(); break;
    case CCommand::CMD_VSKQUEUEDUPDATE: made = buildQueuedDeployFinish(parameters); break;
    case CCommand::CMD_CLEARVSKCREDS: made = buildClearVskCreds(); break;
    case CCommand::CMD_SCHEDULE: made = buildSchedule(); break;
    default: unsupported();
    }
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

QString CCommandExecutorFactory::firstValue(const Parameters& parameters, const QString& name,
                                            const QString& fallback)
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

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildHelp()
{
    return Executor(new CHelpCommandExecutor(m_service, m_silence, m_risInterface));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildClearStaging()
{
    return Executor(new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, false, false));
}
