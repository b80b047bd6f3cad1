/*
 * Runs queued jobs one at a time on a single thread, ordered by due time. after() stores a job and
 * wakes run(), which sleeps until the earliest is due; a slow job therefore delays those behind
 * it.
 */
#include "scheduler.h"

namespace vsksim {

// thread_ is the last member, so the mutex, map and flag exist before run() touches them.
Scheduler::Scheduler() : thread_([this] { run(); }) {}

Scheduler::~Scheduler() { stop(); }

void Scheduler::after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
  wake_.notify_one();
}

void Scheduler::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void Scheduler::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = jobs_.begin();
    if (first->first > std::chrono::steady_clock::now()) {
      wake_.wait_until(lock, first->first);
      continue;
    }
    auto job = std::move(first->second);
    jobs_.erase(first);
    // Unlocked during the call, so a job can itself call after() without deadlock.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vsksim
