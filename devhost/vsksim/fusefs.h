// The device files as a FUSE file system (low-level API, multi-threaded loop).
#pragma once
#include <functional>
#include <string>

namespace vsksim {

class Server;

// Mounts the devices at MOUNT and serves them until SIGTERM, SIGINT or SIGHUP.
// READY runs once the mount stands; false ends the run. Returns the process
// exit status; the mount is gone when it returns.
int serveDevices(Server& server, const std::string& mount, bool withPoll, const std::function<bool()>& ready);

}  // namespace vsksim
