// Faults injected through the control socket. A fault is one-shot or counted
// ("count"), lasts a while ("seconds"), or stays until cleared.
#pragma once
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <map>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsksim {

using Clock = std::chrono::steady_clock;

struct Fault {
  std::string name;
  int device = -1;  // -1: every device
  int error = 0;    // errno for the device-level faults
  int count = -1;   // times it still applies; -1: until cleared or expired
  std::optional<Clock::time_point> until;
  Json::Value params;  // the fault's own settings
};

class FaultTable {
 public:
  // Modules declare the faults they act on, so a misspelt name is refused.
  void declare(const std::string& name, const std::string& help);
  // Parses a control request; throws std::invalid_argument when it is malformed.
  Fault parse(const Json::Value& request) const;
  void add(const Fault& fault);
  void clear(const std::string& name);  // empty: all
  // Consumes one application of the first live fault NAME for DEVICE.
  std::optional<Fault> take(const std::string& name, int device);
  // The same for the first live fault NAME whose settings ACCEPTS takes, so
  // faults of one name aimed at different requests live side by side.
  std::optional<Fault> takeAccepted(const std::string& name, const std::function<bool(const Json::Value&)>& accepts);
  // Looks without consuming (for lasting conditions such as a missing file).
  bool active(const std::string& name, int device);
  Json::Value toJson();
  Json::Value declared() const;

 private:
  void dropExpired();
  // With no fault live, the per-packet look-ups need no lock.
  bool none() const { return live_.load(std::memory_order_acquire) == 0; }
  void counted() { live_.store(faults_.size(), std::memory_order_release); }
  mutable std::mutex mutex_;
  std::map<std::string, std::string> declared_;
  std::vector<Fault> faults_;
  std::atomic<size_t> live_{0};
};

// errno from a number or a name such as "EBUSY"; throws std::invalid_argument.
int parseErrno(const Json::Value& v);

}  // namespace vsksim
