/*
 * Pairs replies with reads for one open device: read() takes a queued packet or parks the request,
 * and deliver() hands its packet to the oldest parked read or queues it. Both decide under mutex_,
 * so queued packets and parked reads never exist together. Whoever removes a request from
 * waiting_, be it deliver(), expire() or close(), answers it, which keeps it to one reply. The
 * timers use shared_from_this(), so a shared_ptr must own the session.
 */
#include "session.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vsksim {

ChannelSession::ChannelSession(int device, Counters& counters, Scheduler& scheduler)
    : device_(device), counters_(counters), scheduler_(scheduler) {}

void ChannelSession::answer(fuse_req_t req, size_t size, const Packet& packet) {
  // A smaller buffer gets the first bytes; the rest of the packet is gone.
  fuse_reply_buf(req, reinterpret_cast<const char*>(packet.data()), std::min(size, packet.size()));
}

void ChannelSession::read(fuse_req_t req, size_t size, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queue_.empty()) {
    Packet p = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    answer(req, size, p);
    return;
  }
  // A closed session fails like an expired wait, with EAGAIN, and is counted as one.
  if (closed_ || wait.count() == 0) {
    lock.unlock();
    counters_.count(device_, DeviceEvent::ReadTimeout);
    fuse_reply_err(req, EAGAIN);
    return;
  }
  // The token names this read for its timer; the request pointer could recur once libfuse has
  // freed an answered request.
  uint64_t token = nextToken_++;
  waiting_.push_back({req, size, token});
  lock.unlock();
  std::weak_ptr<ChannelSession> self = shared_from_this();
  scheduler_.after(wait, [self, token] {
    if (auto s = self.lock()) s->expire(token);
  });
}

void ChannelSession::expire(uint64_t token) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const WaitingRead& w) { return w.token == token; });
  // A packet or close() got there first and has answered the request.
  if (it == waiting_.end()) return;
  fuse_req_t req = it->req;
  waiting_.erase(it);
  lock.unlock();
  counters_.count(device_, DeviceEvent::ReadTimeout);
  fuse_reply_err(req, EAGAIN);
}

unsigned ChannelSession::poll(fuse_pollhandle* ph) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ph) {
    // The session owns the handle and notifies through it for later packets too, until a newer one
    // replaces it or close() destroys it.
    if (pollHandle_) fuse_pollhandle_destroy(pollHandle_);
    pollHandle_ = ph;
  }
  return POLLOUT | POLLWRNORM | (queue_.empty() ? 0 : (POLLIN | POLLRDNORM));
}

void ChannelSession::deliver(Packet packet) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return;
  if (!waiting_.empty()) {
    WaitingRead w = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    answer(w.req, w.size, packet);
    return;
  }
  queue_.push_back(std::move(packet));
  if (pollHandle_) fuse_lowlevel_notify_poll(pollHandle_);
}

void ChannelSession::deliverAfter(Packet packet, std::chrono::milliseconds delay) {
  if (delay.count() <= 0) {
    deliver(std::move(packet));
    return;
  }
  std::weak_ptr<ChannelSession> self = shared_from_this();
  auto shared = std::make_shared<Packet>(std::move(packet));
  scheduler_.after(delay, [self, shared] {
    if (auto s = self.lock()) s->deliver(std::move(*shared));
  });
}

size_t ChannelSession::queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void ChannelSession::close() {
  std::unique_lock<std::mutex> lock(mutex_);
  closed_ = true;
  queue_.clear();
  std::deque<WaitingRead> waiting;
  // Emptied under the lock, so a timer still pending finds no token and cannot reply a second
  // time.
  waiting.swap(waiting_);
  if (pollHandle_) fuse_pollhandle_destroy(pollHandle_);
  pollHandle_ = nullptr;
  // References handed out by state() end here.
  states_.clear();
  lock.unlock();
  for (const auto& w : waiting) fuse_reply_err(w.req, EIO);
}

}  // namespace vsksim
