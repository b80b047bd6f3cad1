/*
 * Passes each recovery call made through the executor framework's hook to the static
 * CRIZEREDApplication function of the same name and returns its answer unchanged. It holds no
 * state and adds no checks or logging, so rules on files and result codes belong in the
 * application's functions.
 */
#include "crizeredapplicationrecovery.h"

#include "crizeredapplication.h"

int CRIZEREDApplicationRecovery::restoreProvider(bool service, CRISInterface& cache, CRISAdapter& adapter,
                                                 bool offlineEnvironment)
{
    return CRIZEREDApplication::restoreProvider(service, cache, adapter, offlineEnvironment);
}

QString CRIZEREDApplicationRecovery::exportReplacedPages(bool service, CRISInterface& cache, CRISAdapter& adapter)
{
    return CRIZEREDApplication::exportReplacedPages(service, cache, adapter);
}

// The two file names arrive by value, as the hook's signature has them, and go on by const
// reference.
int CRIZEREDApplicationRecovery::importSettingsEachEntry(bool service, CRISInterface& cache, CRISAdapter& adapter,
                                                         bool offlineEnvironment, QString backupFile,
                                                         QString fallbackFile)
{
    return CRIZEREDApplication::importSettingsEachEntry(service, cache, adapter, offlineEnvironment, backupFile,
                                                        fallbackFile);
}

int CRIZEREDApplicationRecovery::deployFinishForArdune(bool queuedMode, CRISInterface& cache, CRISAdapter& adapter,
                                                       bool offlineEnvironment, QString returnCode)
{
    return CRIZEREDApplication::deployFinishForArdune(queuedMode, cache, adapter, offlineEnvironment, returnCode);
}
