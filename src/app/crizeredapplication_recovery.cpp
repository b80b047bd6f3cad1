// Recovery operations that run a command of their own through the executor
// factory: the interrupted initialisation, the settings imports from a
// backup and the queued-update deploy finish; and the installation's
// settings backup, restored when the tool's namespace is missing.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "ccommand.h"
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "cinstallcommandexecutor.h"
#include "chintent.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>

namespace {

// A record built without a value lacks the value member altogether, which is not the same as
// holding an empty text: the name alone then acts as a switch, as for PARAM_IMPORTEVERYTHING.
QSharedPointer<CHIntent> parameter(const QString& name, const QString& value, bool withValue)
{
    const QSharedPointer<CHIntent> record = QSharedPointer<CHIntent>::create();
    record->amm(PARAMETER_NAME_TAG, name);
    if (withValue)
        record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

// The settings imports print nothing.
CCommandExecutorFactory::Options importOptions(bool service, bool offlineEnvironment)
{
    // Shared by both imports, so they run under the same settings; queuedMode is not touched and
    // keeps its default.
    CCommandExecutorFactory::Options options;
    options.service = service;
    options.offlineEnvironment = offlineEnvironment;
    options.silence = true;
    return options;
}

} // namespace

// Runs the deploy finish without parameters. runAutoCycle() calls this while the recovery marker
// file exists and goes on with the cycle only on RC_SUCCESS, so any other code holds back the mode
// check and the deployment until a later cycle.
int CRIZEREDApplication::recoverInitialisation()
{
    KRT_LOG_INFO(QStringLiteral("In CRIZEREDApplication::recoverInitialisation()"));
    CCommandExecutorFactory::Options options;
    options.service = true;
    options.offlineEnvironment = m_offlineEnvironment;
    int result = RC_FAILURE;
    const bool built = runFactoryCommand({m_adapter, m_risInterface, options}, CCommand::CMD_DEPLOYFINISH, {}, result,
                                         QStringLiteral("Performing recovery of initialisation"));
    return built ? result : RC_FAILURE;
}

int CRIZEREDApplication::importSettingsFromBackup(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                                                  bool offlineEnvironment, QString file, bool importEverything)
{
    // Only the bare backup name, in any case, is looked up in the engine's temporary directory.
    // The whole text is compared, so a path that merely ends in that name is used as given.
    const QString path = file.compare(SELF_UPDATE_BACKUP_FILE, Qt::CaseInsensitive) == 0
                             ? CGlobal::g_engineTmpDir.canonicalPath() + QLatin1Char('/') + file
                             : file;
    QList<QSharedPointer<CHIntent>> parameters{parameter(PARAM_FILENAME, path, true)};
    if (importEverything)
        parameters.append(parameter(PARAM_IMPORTEVERYTHING, QString(), false));
    return runImport({adapter, risInterface, importOptions(service, offlineEnvironment)}, parameters);
}

// Entry by entry: an entry the backup cannot give comes from the fallback.
int CRIZEREDApplication::importSettingsEachEntry(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                                                 bool offlineEnvironment, const QString& file,
                                                 const QString& fallbackFile)
{
    // Both paths go out as they came: the bare self-update backup name is not resolved here as it
    // is in importSettingsFromBackup().
    return runImport({adapter, risInterface, importOptions(service, offlineEnvironment)},
                     {parameter(PARAM_FILENAME, file, true), parameter(PARAM_FALLBACKFILE, fallbackFile, true)});
}

// Hands back the executor's own code when it ran and failed, so callers can tell that code from
// the plain RC_FAILURE of an executor that was never built. The second case logs two lines, the
// first only the last one.
int CRIZEREDApplication::runImport(const FactoryRequest& request, const QList<QSharedPointer<CHIntent>>& parameters)
{
    int result = RC_FAILURE;
    const bool built = runFactoryCommand(request, CCommand::CMD_IMPORTCONFIG, parameters, result, QString());
    if (built && result == RC_SUCCESS)
        return RC_SUCCESS;
    if (!built) {
        KRT_LOG_INFO(QStringLiteral("Unable to create import command executor object"));
        result = RC_FAILURE;
    }
    KRT_LOG_INFO(QStringLiteral("Unable to import settings from backup"));
    return result;
}

int CRIZEREDApplication::deployFinishForArdune(bool queuedMode, CRISInterface& risInterface, CRISAdapter& adapter,
                                               bool offlineEnvironment, QString returnCode)
{
    // The service and silence options keep their defaults here, unlike in the imports.
    CCommandExecutorFactory::Options options;
    options.offlineEnvironment = offlineEnvironment;
    options.queuedMode = queuedMode;
    int result = RC_FAILURE;
    const bool built = runFactoryCommand({adapter, risInterface, options}, CCommand::CMD_VSKQUEUEDUPDATE,
                                         {parameter(PARAM_KRTRETURNCODE, returnCode, true)}, result,
                                         QStringLiteral("vskqueuedupdate object creation successful"));
    if (built)
        return result;
    KRT_LOG_INFO(QStringLiteral("vskqueuedupdate command executor object creation failed"));
    return RC_FAILURE;
}

// The backup is kept while an import that it was needed for failed, so a
// later run can try again.
int CRIZEREDApplication::restoreProvider(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                                         bool offlineEnvironment)
{
    const QString path = CInstallCommandExecutor::installingBackupPath();
    // A file turned down here is neither imported nor removed, as this return comes before the
    // removal below.
    if (!isTrustedBackup(path))
        return RC_FAILURE;
    // Stays RC_FAILURE when the namespace exists: nothing is imported, yet the backup is removed
    // as no longer needed. Callers therefore cannot read a failure as a sign that the file is
    // still there.
    int result = RC_FAILURE;
    bool keep = false;
    if (!adapter.doesZKKRTNameSpaceExists()) {
        result = importSettingsFromBackup(service, risInterface, adapter, offlineEnvironment, path, true);
        // Set only after an import was tried. Import failed: file kept; import succeeded or not
        // needed: file removed.
        keep = result != RC_SUCCESS;
    }
    if (keep)
        KRT_LOG_INFO(QStringLiteral("Keeping %1 for the next attempt").arg(path));
    else
        QFile::remove(path);
    return result;
}

// The return value tells whether an executor was built and run, not whether it succeeded; that is
// in result, which is left untouched on false. Callers preset it to RC_FAILURE for that reason.
bool CRIZEREDApplication::runFactoryCommand(const FactoryRequest& request, int commandId,
                                            const QList<QSharedPointer<CHIntent>>& parameters, int& result,
                                            const QString& builtMessage)
{
    CCommandExecutorFactory factory(request.adapter, request.risInterface, request.options);
    // Declared after the factory, so it is released before the factory goes; swapping the two
    // would reverse that.
    QSharedPointer<CCommandExecutor> executor;
    // Both are checked, since a create() that reports success with a null executor would crash at
    // execute().
    if (!factory.create(commandId, parameters, executor) || !executor)
        return false;
    if (!builtMessage.isEmpty())
        KRT_LOG_INFO(builtMessage);
    result = executor->execute();
    return true;
}
