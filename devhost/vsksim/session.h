// One open of a device: its reply queue, waiting reads, poll handle and the
// per-channel state that protocol modules keep (keys, token, ...). Dropped on
// release.
#pragma once
#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "counters.h"
#include "scheduler.h"
#include "wire.h"

namespace vsksim {

class ChannelSession : public std::enable_shared_from_this<ChannelSession> {
 public:
  ChannelSession(int device, Counters& counters, Scheduler& scheduler);
  int device() const { return device_; }

  // Answers REQ with the first queued packet, or waits up to WAIT for one.
  void read(fuse_req_t req, size_t size, std::chrono::milliseconds wait);
  // Poll events now; keeps PH to notify when a reply arrives later.
  unsigned poll(fuse_pollhandle* ph);
  void deliver(Packet packet);
  void deliverAfter(Packet packet, std::chrono::milliseconds delay);
  size_t queued() const;
  void close();

  // Per-session state of a module, created on first use.
  template <class T>
  T& state() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  struct WaitingRead {
    fuse_req_t req;
    size_t size;
    uint64_t token;
  };
  void expire(uint64_t token);
  static void answer(fuse_req_t req, size_t size, const Packet& packet);

  const int device_;
  Counters& counters_;
  Scheduler& scheduler_;
  mutable std::mutex mutex_;
  std::deque<Packet> queue_;
  std::deque<WaitingRead> waiting_;
  uint64_t nextToken_ = 1;
  fuse_pollhandle* pollHandle_ = nullptr;
  bool closed_ = false;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace vsksim
