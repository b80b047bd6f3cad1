// CRecoveryOperations: the application's recovery operations (restoring and
// importing settings, the queued-update deploy finish), which executors of
// the layers above this one call while they run. The application builds
// executor graphs to carry them out and stands above every executor, so it
// puts its implementation in place at start with setInstance, the way the
// health-log client is replaced. Until then every operation logs that it is
// unavailable and answers 1.
#pragma once

#include <QString>

class CRISAdapter;
class CRISInterface;

class CRecoveryOperations
{
public:
    virtual ~CRecoveryOperations();

    // Re-creates the settings from the installation's settings backup when
    // the tool's namespace is missing: the import's result, else 1.
    virtual int restoreProvider(bool service, CRISInterface& cache, CRISAdapter& adapter, bool offlineEnvironment) = 0;
    // Exports the pages an installation's provider registration is about to
    // write afresh: the export's file, empty when there are no pages or the
    // export failed.
    virtual QString exportReplacedPages(bool service, CRISInterface& cache, CRISAdapter& adapter) = 0;
    // Runs the import-configuration command on a settings backup entry by
    // entry: a refused entry is skipped with a warning, and every setting the
    // backup cannot give comes from FALLBACKFILE (none when empty). 0 on
    // success, else its result or 1.
    virtual int importSettingsEachEntry(bool service, CRISInterface& cache, CRISAdapter& adapter,
                                        bool offlineEnvironment, QString backupFile, QString fallbackFile) = 0;
    // Runs the queued-update deploy finish with the update-manager tool's
    // return code: the executor's result, or 1 when none was built.
    virtual int deployFinishForArdune(bool queuedMode, CRISInterface& cache, CRISAdapter& adapter,
                                      bool offlineEnvironment, QString returnCode) = 0;

    static CRecoveryOperations& instance();
    // Returns the one it replaces; null restores the unavailable default.
    static CRecoveryOperations* setInstance(CRecoveryOperations* operations);
};
