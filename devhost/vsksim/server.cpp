/*
 * Keeps the table of open channel sessions and leads file operations on them through device gates,
 * injected faults and the command dispatcher. open() gives a device to one holder at a time,
 * write() turns a packet into an exchange whose replies go to the session, and read() and poll()
 * hand over to the session. One mutex guards the tables of sessions, owners, holders and closing
 * handles. A close arrives as flushed() and then release(), and open() may wait out the gap
 * between them.
 */
#include "server.h"

#include <cerrno>
#include <chrono>

namespace vsksim {
namespace {

constexpr uint16_t kStaleSequence = 0x5A5A;
constexpr uint16_t kStaleCommand = 0x7FFE;
constexpr size_t kStaleSize = 16;

}  // namespace

Server::Server(const Options& opts) : options(opts) {
  ConfigValues c;
  c.devices = opts.devices;
  c.driverWaitMs = opts.driverWaitMs;
  config.set(c);
  declareFaults();
}

Server::~Server() { shutdown(); }

void Server::start() {
  for (auto& hook : startHooks_) hook();
}

void Server::shutdown() {
  std::vector<LifeHook> stops;
  // Swapping the list out means a second call, such as the destructor's after an explicit
  // shutdown(), runs no stop hook twice.
  stops.swap(stopHooks_);
  for (auto& hook : stops) hook();
  // Joins the timer thread, so no delayed job is still running when the sessions are closed below.
  scheduler.stop();
  std::map<uint64_t, std::shared_ptr<ChannelSession>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock and closed after it, so close() never runs here with the mutex
    // held.
    all.swap(sessions_);
    held_.clear();
  }
  for (auto& [h, s] : all) s->close();
}

void Server::declareFaults() {
  faults.declare(fault::kOpenErrno, "open of device k fails with errno (default EACCES)");
  faults.declare(fault::kWriteErrno, "writes fail with errno (default EBUSY); use count for the next k writes");
  faults.declare(fault::kReadErrno, "reads fail with errno (default EIO)");
  faults.declare(fault::kMissingDevice, "device file k is missing while the fault lasts");
  faults.declare(fault::kSilence, "requests get no reply (count: that many; seconds: for that long)");
  faults.declare(fault::kStaleOnOpen, "packets (default 2) queued at each open but the very first");
}

void Server::addDeviceGate(DeviceGate gate) { gates_.push_back(std::move(gate)); }

void Server::addResetHook(ResetHook hook) { resetHooks_.push_back(std::move(hook)); }

void Server::addStartHook(LifeHook hook) { startHooks_.push_back(std::move(hook)); }

void Server::addStopHook(LifeHook hook) { stopHooks_.push_back(std::move(hook)); }

void Server::resetManagementProcessor() {
  for (auto& hook : resetHooks_) hook();
  counters.bump("resets");
}

int Server::gateError(ChannelSession& session, DeviceOp op) {
  for (const auto& gate : gates_) {
    // Gates are asked in the order they were added; the first non-zero errno wins and later gates
    // are not asked.
    if (int e = gate(session, op)) return e;
  }
  return 0;
}

bool Server::deviceExists(int device) {
  return device >= 0 && device < deviceCount() && !faults.active(fault::kMissingDevice, device);
}

int Server::open(int device, uint64_t& handle, pid_t owner) {
  if (!deviceExists(device)) return ENOENT;
  if (auto f = faults.take(fault::kOpenErrno, device)) {
    // An error of 0 in the fault stands for the default errno; write() and read() follow the same
    // rule.
    int e = f->error ? f->error : EACCES;
    counters.openAttempt(device, e);
    return e;
  }
  std::shared_ptr<ChannelSession> s;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait lets go of the lock, but a true result means held_ was tested again with the lock
    // back, so the device can be claimed below.
    if (held_.count(device) && !waitForClosingHolder(lock, device)) {
      counters.openAttempt(device, EBUSY);
      return EBUSY;
    }
    handle = nextHandle_++;
    s = std::make_shared<ChannelSession>(device, counters, scheduler);
    sessions_[handle] = s;
    owners_[handle] = owner;
    held_[device] = handle;
    // The count covers all devices together, so just one open of the whole server is spared.
    // Queuing before open() returns puts these packets ahead of replies to the new holder's
    // writes.
    if (successfulOpens_++ > 0) queueStalePackets(*s, device);
  }
  counters.openAttempt(device, 0);
  counters.count(device, DeviceEvent::Open);
  return 0;
}

void Server::queueStalePackets(ChannelSession& session, int device) {
  // Never on the first open: the client's one-time poll probe must see an empty device.
  auto f = faults.take(fault::kStaleOnOpen, device);
  if (!f) return;
  // With 0 packets nothing is queued, yet the fault has been taken.
  int n = f->params.get("packets", 2).asInt();
  for (int i = 0; i < n; ++i) {
    Packet p(kStaleSize);
    p.setSequence(kStaleSequence);
    p.setCommand(kStaleCommand);
    session.deliver(std::move(p));
  }
}

int Server::write(uint64_t handle, const uint8_t* data, size_t size) {
  auto s = session(handle);
  if (!s) return EBADF;
  counters.count(s->device(), DeviceEvent::Write);
  // Gates come before faults, so a write refused by a gate uses up no write fault.
  if (int e = gateError(*s, DeviceOp::Write)) return e;
  if (auto f = faults.take(fault::kWriteErrno, s->device())) return f->error ? f->error : EBUSY;
  if (size < kHeaderSize || size > kMaxPacket) return EINVAL;
  Exchange ex(*this, *s, Packet(data, size));
  counters.exchange(s->device(), ex.request.service(), ex.request.command(), ex.request.sequence());
  // A wrong length in the header is answered with an error reply while the write itself succeeds;
  // only a size outside the packet limits fails the write with EINVAL.
  if ((ex.request.sizeField() & kSizeMask) != size) {
    ex.errorReply(kErrorBadLength);
  } else {
    dispatcher.dispatch(ex);
  }
  // Tested after dispatch: the request has been counted and processed, only its replies are
  // dropped, and the writer still sees success.
  if (faults.take(fault::kSilence, s->device())) return 0;
  for (auto& [packet, delay] : ex.replies) s->deliverAfter(std::move(packet), delay);
  return 0;
}

void Server::read(uint64_t handle, fuse_req_t req, size_t size) {
  auto s = session(handle);
  if (!s) {
    fuse_reply_err(req, EBADF);
    return;
  }
  counters.count(s->device(), DeviceEvent::Read);
  if (int e = gateError(*s, DeviceOp::Read)) {
    fuse_reply_err(req, e);
    return;
  }
  if (auto f = faults.take(fault::kReadErrno, s->device())) {
    fuse_reply_err(req, f->error ? f->error : EIO);
    return;
  }
  // From here the session has to answer req, which the error paths above do themselves. The wait
  // limit is fetched for each read, so a changed setting applies from the next one.
  s->read(req, size, std::chrono::milliseconds(config.get().driverWaitMs));
}

unsigned Server::poll(uint64_t handle, fuse_pollhandle* ph) {
  auto s = session(handle);
  if (!s) {
    // libfuse leaves the poll handle to the callee, so it is destroyed here when no session will
    // take it.
    if (ph) fuse_pollhandle_destroy(ph);
    return 0;
  }
  return s->poll(ph);
}

// A device closed by its holder is free on the real driver at once; here
// the release may still be on its way, so an open waits for it a little.
bool Server::waitForClosingHolder(std::unique_lock<std::mutex>& lock, int device) {
  auto closing = [this, device] {
    auto it = held_.find(device);
    return it != held_.end() && closing_.count(it->second) > 0;
  };
  // Only a holder already marked by flushed() is worth waiting for; a device in normal use gives
  // EBUSY at once.
  if (!closing()) return false;
  counters.bump("open_waits_for_release");
  // Waiting releases the mutex, which release() needs to free the device. If several opens wait,
  // the first to get the lock claims it and the others find it held again and wait on until their
  // second is over.
  released_.wait_for(lock, std::chrono::seconds(1), [this, device] { return held_.count(device) == 0; });
  return held_.count(device) == 0;
}

void Server::flushed(uint64_t handle, pid_t process) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto owner = owners_.find(handle);
  // FUSE sends a flush for each closed copy of a descriptor. A child closing its inherited copy
  // must not mark the handle, so only the process recorded by open() counts.
  if (owner != owners_.end() && owner->second == process) closing_.insert(handle);
}

void Server::release(uint64_t handle) {
  std::shared_ptr<ChannelSession> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_.erase(handle);
    owners_.erase(handle);
    auto it = sessions_.find(handle);
    // An unknown or already released handle ends here, with no event counted.
    if (it == sessions_.end()) return;
    s = it->second;
    sessions_.erase(it);
    held_.erase(s->device());
  }
  // Sent after held_ has lost the device, because that is the condition waiting opens test.
  released_.notify_all();
  counters.count(s->device(), DeviceEvent::Release);
  s->close();
}

std::shared_ptr<ChannelSession> Server::session(uint64_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(handle);
  return it == sessions_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ChannelSession>> Server::sessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller gets a copy of the shared pointers, so it can work through the sessions without the
  // mutex even while some are released.
  std::vector<std::shared_ptr<ChannelSession>> out;
  for (auto& [h, s] : sessions_) out.push_back(s);
  return out;
}

std::vector<int> Server::heldDevices() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> out;
  for (auto& [device, h] : held_) out.push_back(device);
  return out;
}

}  // namespace vsksim
