#include "counters.h"

namespace vsksim {
namespace {

constexpr size_t kLogLimit = 4096;

const char* eventName(DeviceEvent e) {
  switch (e) {
    case DeviceEvent::OpenAttempt: return "open_attempts";
    case DeviceEvent::Open: return "opens";
    case DeviceEvent::Write: return "writes";
    case DeviceEvent::Read: return "reads";
    case DeviceEvent::ReadTimeout: return "read_timeouts";
    case DeviceEvent::Release: return "releases";
  }
  return "?";
}

void appendBounded(std::deque<Json::Value>& log, Json::Value v) {
  log.push_back(std::move(v));
  if (log.size() > kLogLimit) log.pop_front();
}

}  // namespace

void Counters::count(int device, DeviceEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].events[event];
}

void Counters::openAttempt(int device, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].events[DeviceEvent::OpenAttempt];
  Json::Value v;
  v["device"] = device;
  v["errno"] = error;
  appendBounded(openLog_, v);
}

void Counters::exchange(int device, uint8_t service, uint16_t command, uint16_t sequence) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++devices_[device].commands[service][command];
  Json::Value v;
  v["device"] = device;
  v["service"] = service;
  v["command"] = command;
  v["sequence"] = sequence;
  appendBounded(sequences_, v);
}

void Counters::bump(const std::string& name, int64_t by) {
  std::lock_guard<std::mutex> lock(mutex_);
  named_[name] += by;
}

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
    for (DeviceEvent e : {DeviceEvent::OpenAttempt, DeviceEvent::Open, DeviceEvent::Write,
                          DeviceEvent::Read, DeviceEvent::ReadTimeout, DeviceEvent::Release}) {
      auto it = d.events.find(e);
      dv[eventName(e)] = static_cast<Json::Int64>(it == d.events.end() ? 0 : it->second);
    }
    dv["commands"] = Json::Value(Json::objectValue);
    for (const auto& [service, cmds] : d.commands)
      for (const auto& [command, n] : cmds)
        dv["commands"][std::to_string(service)][std::to_string(command)] = static_cast<Json::Int64>(n);
    out["devices"][std::to_string(device)] = dv;
  }
  out["open_log"] = Json::Value(Json::arrayValue);
  for (const auto& v : openLog_) out["open_log"].append(v);
  out["sequences"] = Json::Value(Json::arrayValue);
  for (const auto& v : sequences_) out["sequences"].append(v);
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
