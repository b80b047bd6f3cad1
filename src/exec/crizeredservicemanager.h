// CRIZeredServiceManager: what the executors need of the host's service
// configuration for Krt's background service. The host's own manager lives
// in a layer above; the factory makes one per command graph and shares it
// among that graph's executors.
#pragma once

#include <QString>

class CRIZeredServiceManager
{
public:
    // A small status code of the service (installed, running, a request
    // pending): one of ServiceStatus (servicestatus.h).
    virtual int getServiceStatus() = 0;
    // The remaining operations answer 0 on success and 1 on failure.
    virtual int startService() = 0;
    virtual int stopService() = 0;
    virtual int installService(QString programPath) = 0;
    virtual int unInstallService() = 0;
    virtual ~CRIZeredServiceManager();
};
