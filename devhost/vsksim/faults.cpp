/*
 * Holds the injected faults and hands them out to the code that acts on them. A request goes
 * through parse(), which checks it against the declared names, and then add(); take() and
 * takeAccepted() use up one application, while active() only looks. Expired and used-up faults are
 * swept out on access, not by a timer. One mutex guards the lists, and an atomic count of the
 * stored faults lets look-ups return early when there are none.
 */
#include "faults.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace vsksim {

int parseErrno(const Json::Value& v) {
  static const std::map<std::string, int> names = {{"EPERM", EPERM},   {"ENOENT", ENOENT},      {"EIO", EIO},
                                                   {"ENXIO", ENXIO},   {"EAGAIN", EAGAIN},      {"EACCES", EACCES},
                                                   {"EBUSY", EBUSY},   {"ENODEV", ENODEV},      {"EINVAL", EINVAL},
                                                   {"ENOSPC", ENOSPC}, {"ETIMEDOUT", ETIMEDOUT}};
  // Zero and negative numbers are refused, and so is a number written as text: "5" is not in the
  // name table.
  if (v.isInt() && v.asInt() > 0) return v.asInt();
  if (v.isString()) {
    auto it = names.find(v.asString());
    if (it != names.end()) return it->second;
  }
  throw std::invalid_argument("fault: errno must be a positive number or a name such as \"EBUSY\"");
}

void FaultTable::declare(const std::string& name, const std::string& help) {
  std::lock_guard<std::mutex> lock(mutex_);
  declared_[name] = help;
}

Fault FaultTable::parse(const Json::Value& request) const {
  Fault f;
  f.name = request.get("name", "").asString();
  {
    // The lock covers only the look-up of the name; the rest works on the local fault.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!declared_.count(f.name)) throw std::invalid_argument("fault: unknown fault \"" + f.name + "\"");
  }
  if (request.isMember("device")) {
    // The type is tested first because asInt() on an unsuitable value throws a Json exception, not
    // the std::invalid_argument that the caller expects.
    if (!request["device"].isInt() || request["device"].asInt() < -1)
      throw std::invalid_argument("fault: device must be a device number or -1");
    f.device = request["device"].asInt();
  }
  if (request.isMember("errno")) f.error = parseErrno(request["errno"]);
  if (request.isMember("count")) {
    if (!request["count"].isInt() || request["count"].asInt() < 1)
      throw std::invalid_argument("fault: count must be at least 1");
    f.count = request["count"].asInt();
  }
  if (request.isMember("seconds")) {
    if (!request["seconds"].isNumeric() || request["seconds"].asDouble() <= 0)
      throw std::invalid_argument("fault: seconds must be positive");
    // The time starts running here, at parsing. The clock is steady, so setting the system time
    // neither shortens nor extends a fault.
    f.until = Clock::now() +
              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request["seconds"].asDouble()));
  }
  // The whole request is kept, so settings this table knows nothing of reach the module through
  // the fault.
  f.params = request;
  return f;
}

void FaultTable::add(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
  // Every change to faults_ must be followed by this while the lock is held; otherwise none()
  // would go on hiding a new fault from the look-ups.
  counted();
}

void FaultTable::clear(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.erase(
      std::remove_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return name.empty() || f.name == name; }),
      faults_.end());
  counted();
}

// The caller holds the mutex. An unlimited fault has count -1, which never equals 0, so only its
// deadline, if it has one, removes it here.
void FaultTable::dropExpired() {
  auto now = Clock::now();
  faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                               [&](const Fault& f) { return f.count == 0 || (f.until && *f.until <= now); }),
                faults_.end());
  counted();
}

std::optional<Fault> FaultTable::take(const std::string& name, int device) {
  if (none()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired();
  for (auto& f : faults_) {
    if (f.name != name || (f.device != -1 && f.device != device)) continue;
    // The copy is made before the count drops, so it still includes this use: a fault with count 1
    // is returned with 1, stored with 0 and erased at once. That erasing can invalidate f and the
    // loop's iterators, so the function must return straight after it.
    Fault copy = f;
    if (f.count > 0) --f.count;
    dropExpired();
    return copy;
  }
  return std::nullopt;
}

std::optional<Fault> FaultTable::takeAccepted(const std::string& name,
                                              const std::function<bool(const Json::Value&)>& accepts) {
  if (none()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired();
  for (auto& f : faults_) {
    // The predicate runs with the mutex held, so it must not call back into this table. The
    // fault's device is not compared here; name and settings decide.
    if (f.name != name || !accepts(f.params)) continue;
    Fault copy = f;
    if (f.count > 0) --f.count;
    dropExpired();
    return copy;
  }
  return std::nullopt;
}

bool FaultTable::active(const std::string& name, int device) {
  if (none()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired();
  return std::any_of(faults_.begin(), faults_.end(),
                     [&](const Fault& f) { return f.name == name && (f.device == -1 || f.device == device); });
}

Json::Value FaultTable::toJson() {
  if (none()) return Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> lock(mutex_);
  dropExpired();
  Json::Value list(Json::arrayValue);
  for (const auto& f : faults_) {
    // Starts from the original request and overwrites the fields that change: a fault added with
    // count 3 and used once shows 2. "seconds" stays as requested, beside the time left.
    Json::Value v = f.params;
    v["name"] = f.name;
    v["device"] = f.device;
    v["count"] = f.count;
    if (f.until) {
      v["seconds_left"] = std::chrono::duration<double>(*f.until - Clock::now()).count();
    }
    list.append(v);
  }
  return list;
}

Json::Value FaultTable::declared() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value v(Json::objectValue);
  for (const auto& [name, help] : declared_) v[name] = help;
  return v;
}

}  // namespace vsksim
