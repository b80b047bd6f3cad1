// CRIZEREDApplicationRecovery: the application's recovery operations as the
// executor framework's hook, so that executors reach them without knowing
// the application. The application object puts it in place while it lives.
#pragma once

#include "crecoveryoperations.h"

class CRIZEREDApplicationRecovery : public CRecoveryOperations
{
public:
    int restoreProvider(bool service, CRISInterface& cache, CRISAdapter& adapter, bool offlineEnvironment) override;
    QString exportReplacedPages(bool service, CRISInterface& cache, CRISAdapter& adapter) override;
    int importSettingsEachEntry(bool service, CRISInterface& cache, CRISAdapter& adapter, bool offlineEnvironment,
                                QString backupFile, QString fallbackFile) override;
    int deployFinishForArdune(bool queuedMode, CRISInterface& cache, CRISAdapter& adapter, bool offlineEnvironment,
                              QString returnCode) override;
};
