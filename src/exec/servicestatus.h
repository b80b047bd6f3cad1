// The status codes of Krt's background service as the service manager
// reports them; the register, start, stop and verify commands compare them.
#pragma once

enum ServiceStatus : int {
    SERVICE_RUNNING = 8,
    SERVICE_NOT_RUNNING = 9, // installed, not running
    SERVICE_NOT_INSTALLED = 10,
    SERVICE_START_PENDING = 12, // started by this manager, no pid file yet
    SERVICE_STOP_PENDING = 13,  // signalled by this manager, still running
};
