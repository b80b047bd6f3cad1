#include "crizeredapplicationrecovery.h"

#include "crizeredapplication.h"

int CRIZEREDApplicationRecovery::restoreProvider(bool service, CRISInterface& cache, CRISAdapter& adapter,
                                                 bool offlineEnvironment)
{
    return CRIZEREDApplication::restoreProvider(service, cache, adapter, offlineEnvironment);
}

int CRIZEREDApplicationRecovery::importSettingsFromBackup(bool service, CRISInterface& cache, CRISAdapter& adapter,
                                                          bool offlineEnvironment, QString backupFile,
                                                          bool importEverything)
{
    return CRIZEREDApplication::importSettingsFromBackup(service, cache, adapter, offlineEnvironment, backupFile,
                                                         importEverything);
}

int CRIZEREDApplicationRecovery::deployFinishForArdune(bool queuedMode, CRISInterface& cache, CRISAdapter& adapter,
                                                       bool offlineEnvironment, QString returnCode)
{
    return CRIZEREDApplication::deployFinishForArdune(queuedMode, cache, adapter, offlineEnvironment, returnCode);
}
