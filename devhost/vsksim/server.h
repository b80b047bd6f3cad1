// The simulated management processor: the parts every module builds on, and
// the device-side steps the file system calls.
#pragma once
#include <condition_variable>
#include <functional>
#include <sys/types.h>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <vector>

#include "config.h"
#include "control.h"
#include "counters.h"
#include "dispatch.h"
#include "faults.h"
#include "options.h"
#include "scheduler.h"
#include "sections.h"
#include "session.h"

namespace vsksim {

// Names of the device-level faults.
namespace fault {
constexpr const char* kOpenErrno = "open_errno";
constexpr const char* kWriteErrno = "write_errno";
constexpr const char* kReadErrno = "read_errno";
constexpr const char* kMissingDevice = "missing_device";
constexpr const char* kSilence = "silence";
constexpr const char* kStaleOnOpen = "stale_on_open";
}  // namespace fault

class Server {
 public:
  explicit Server(const Options& options);
  ~Server();
  // Runs the start hooks, once the seed and state are loaded; throws what they throw.
  void start();
  // Runs the stop hooks, answers waiting reads and drops every session;
  // before the FUSE session goes.
  void shutdown();

  const Options options;
  Config config;
  FaultTable faults;
  Counters counters;
  Scheduler scheduler;
  Dispatcher dispatcher;
  ControlCommands control;
  Sections sections;

  // A gate may fail a device read or write with an errno before it is served
  // (e.g. descriptors left over from before a management-processor reset).
  enum class DeviceOp { Read, Write };
  using DeviceGate = std::function<int(ChannelSession&, DeviceOp)>;
  void addDeviceGate(DeviceGate gate);

  // What each module forgets when the management processor resets; run in
  // registration order by resetManagementProcessor().
  using ResetHook = std::function<void()>;
  void addResetHook(ResetHook hook);
  void resetManagementProcessor();

  // Services beside the devices (e.g. a network listener): started by
  // start(), stopped first thing by shutdown().
  using LifeHook = std::function<void()>;
  void addStartHook(LifeHook hook);
  void addStopHook(LifeHook hook);

  bool deviceExists(int device);
  int deviceCount() { return config.get().devices; }

  // Each returns 0 or the errno the file operation fails with. OWNER is the
  // opening process.
  int open(int device, uint64_t& handle, pid_t owner);
  int write(uint64_t handle, const uint8_t* data, size_t size);
  void read(uint64_t handle, fuse_req_t req, size_t size);
  unsigned poll(uint64_t handle, fuse_pollhandle* ph);
  void release(uint64_t handle);
  // close(2) returned in PROCESS; the kernel sends the release later, on its
  // own. Only the owner's close frees the device: a child's copy of the
  // descriptor going (at its exec or exit) leaves it held.
  void flushed(uint64_t handle, pid_t process);

  std::shared_ptr<ChannelSession> session(uint64_t handle);
  std::vector<std::shared_ptr<ChannelSession>> sessions();
  std::vector<int> heldDevices();

 private:
  void declareFaults();
  void queueStalePackets(ChannelSession& session, int device);
  int gateError(ChannelSession& session, DeviceOp op);
  std::vector<DeviceGate> gates_;
  std::vector<ResetHook> resetHooks_;
  std::vector<LifeHook> startHooks_;
  std::vector<LifeHook> stopHooks_;
  bool waitForClosingHolder(std::unique_lock<std::mutex>& lock, int device);
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<uint64_t> closing_;
  std::map<uint64_t, pid_t> owners_;
  std::map<uint64_t, std::shared_ptr<ChannelSession>> sessions_;
  std::map<int, uint64_t> held_;
  uint64_t nextHandle_ = 1;
  uint64_t successfulOpens_ = 0;
};

}  // namespace vsksim
