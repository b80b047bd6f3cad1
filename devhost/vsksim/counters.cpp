/*
 * Tallies device events, exchanges and named counters, and keeps two short histories, one of open
 * attempts and one of requests. Recording only touches plain maps and deques; toJson() does the
 * costlier rendering on demand. One mutex guards all of it, so a snapshot or a reset never sees a
 * half-made update.
 */
#include "counters.h"

namespace vsksim {
namespace {

// Applies to each log on its own and not to the tallies: after 5000 open attempts the log holds
// the last 4096, while open_attempts still says 5000.
constexpr size_t kLogLimit = 4096;

const char* eventName(DeviceEvent e) {
  switch (e) {
    case DeviceEvent::OpenAttempt:
      return "open_attempts";
    case DeviceEvent::Open:
      return "opens";
    case DeviceEvent::Write:
      return "writes";
    case DeviceEvent::Read:
      return "reads";
    case DeviceEvent::ReadTimeout:
      return "read_timeouts";
    case DeviceEvent::Release:
      return "releases";
  }
  // The switch has no default, so a compiler can warn when a new enumerator lacks its name here.
  return "?";
}

// Drops the oldest record once the limit is passed: the 4097th push evicts the first. The caller
// holds the mutex.
template <class Record>
void appendBounded(std::deque<Record>& log, const Record& record) {
  log.push_back(record);
  if (log.size() > kLogLimit) log.pop_front();
}

}  // namespace

void Counters::count(int device, DeviceEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].events[event];
}

// Failed attempts count as well. "opens" is not touched here; that tally comes through count().
void Counters::openAttempt(int device, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].events[DeviceEvent::OpenAttempt];
  appendBounded(openLog_, OpenAttempt{device, error});
}

void Counters::exchange(int device, uint8_t service, uint16_t command, uint16_t sequence) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].commands[service][command];
  appendBounded(sequences_, Request{device, service, command, sequence});
}

void Counters::bump(const std::string& name, int64_t by) {
  std::lock_guard<std::mutex> lock(mutex_);
  named_[name] += by;
}

// Uses find() so that asking for an unknown name gives 0 without creating an entry.
int64_t Counters::named(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = named_.find(name);
  return it == named_.end() ? 0 : it->second;
}

Json::Value Counters::toJson() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value out(Json::objectValue);
  out["devices"] = Json::Value(Json::objectValue);
  for (const auto& [device, d] : devices_) {
    Json::Value dv(Json::objectValue);
    // The list is spelt out so that events that never happened appear as 0. A new enumerator must
    // be added here as well as in eventName().
    for (DeviceEvent e : {DeviceEvent::OpenAttempt, DeviceEvent::Open, DeviceEvent::Write, DeviceEvent::Read,
                          DeviceEvent::ReadTimeout, DeviceEvent::Release}) {
      auto it = d.events.find(e);
      dv[eventName(e)] = static_cast<Json::Int64>(it == d.events.end() ? 0 : it->second);
    }
    dv["commands"] = Json::Value(Json::objectValue);
    // JSON keys are text, so the numbers become decimal strings: service 2, command 257 lands
    // under "2", then "257".
    for (const auto& [service, cmds] : d.commands)
      for (const auto& [command, n] : cmds)
        dv["commands"][std::to_string(service)][std::to_string(command)] = static_cast<Json::Int64>(n);
    out["devices"][std::to_string(device)] = dv;
  }
  out["open_log"] = Json::Value(Json::arrayValue);
  for (const auto& a : openLog_) {
    Json::Value v;
    v["device"] = a.device;
    v["errno"] = a.error;
    out["open_log"].append(v);
  }
  out["sequences"] = Json::Value(Json::arrayValue);
  for (const auto& r : sequences_) {
    Json::Value v;
    v["device"] = r.device;
    v["service"] = r.service;
    v["command"] = r.command;
    v["sequence"] = r.sequence;
    out["sequences"].append(v);
  }
  out["named"] = Json::Value(Json::objectValue);
  for (const auto& [name, n] : named_) out["named"][name] = static_cast<Json::Int64>(n);
  return out;
}

void Counters::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  devices_.clear();
  openLog_.clear();
  sequences_.clear();
  named_.clear();
}

}  // namespace vsksim
