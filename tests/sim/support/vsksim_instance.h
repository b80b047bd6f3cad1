// One vsksim serving its devices in a fresh temporary folder, for one test.
// It is stopped (and the folder unmounted and removed) when the object goes,
// and it stops by itself should the test process die.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace krt::sim {

struct VsksimOptions
{
    int devices = 3;
    bool poll = true;
    int driverWaitMs = 2000;
    std::string seed;   // JSON text of a seed file; empty: none
    bool state = false; // start with --state in the folder
    std::string http;   // --http ADDRESS:PORT; empty: no listener
};

class VsksimInstance
{
public:
    // Throws std::runtime_error when vsksim does not come up.
    explicit VsksimInstance(const VsksimOptions& options = VsksimOptions());
    ~VsksimInstance();
    VsksimInstance(const VsksimInstance&) = delete;
    VsksimInstance& operator=(const VsksimInstance&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& deviceDir() const { return deviceDir_; }
    std::string devicePath(int device) const;
    std::string statePath() const { return folder_ + "/state.json"; }

    // Sends one control request and returns the reply as it came.
    Json::Value control(const Json::Value& request);
    // Runs CMD with ARGS; throws std::runtime_error unless the reply is ok.
    Json::Value command(const std::string& cmd, Json::Value args = Json::Value(Json::objectValue));
    void fault(Json::Value fault);
    Json::Value counters(); // the "counters" object
    void resetCounters();
    // Module counter NAME since the last reset.
    int64_t named(const std::string& name);
    // Requests of COMMAND (service 0) on every device since the last reset.
    int64_t requests(uint16_t command);
    // Devices still held once the releases of closed descriptors, which the
    // kernel delivers on its own time, have arrived (waits up to a second).
    size_t heldDevicesSettled();
    // Open attempts since the counters were reset, as (device, errno) in order.
    std::vector<std::pair<int, int>> openLog();

    // SIGTERM, wait; returns vsksim's exit status (-1 if it had to be killed).
    int stop();
    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }

    static bool isMounted(const std::string& dir);

private:
    void start(const VsksimOptions& options);
    void waitReady();
    bool connectControl();
    void cleanup();

    std::string folder_;
    std::string deviceDir_;
    std::string socket_;
    int pid_ = -1;
    int controlFd_ = -1;
    std::string pending_;
};

} // namespace krt::sim
