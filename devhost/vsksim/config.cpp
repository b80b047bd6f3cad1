/*
 * Holds the simulator's settings behind a mutex and changes them by name from JSON. A table maps
 * each setting's name to a function that checks the value and stores it in a ConfigValues. apply
 * runs these on a copy and puts it in place only when all have passed, while get hands out a copy.
 * toJson uses the same names, so a new setting needs an entry in the table and a line there.
 */
#include "config.h"

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

namespace vsksim {
namespace {

// The type is tested before asInt, which throws its own error for values it can't convert. Text,
// 2.5 and numbers beyond int are refused with the same message as one out of range.
int intMember(const Json::Value& v, const std::string& key, int lo, int hi) {
  if (!v.isInt() || v.asInt() < lo || v.asInt() > hi) {
    throw std::invalid_argument("config: " + key + " must be an integer from " + std::to_string(lo) + " to " +
                                std::to_string(hi));
  }
  return v.asInt();
}

bool validDate(const std::string& s) {
  if (s.empty()) return true;
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The %c catches anything after the day: "2024-05-01" fills three fields, "2024-05-01x" four,
  // and is refused.
  return std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && y >= 1990 && y <= 1990 + 63 && m >= 1 &&
         m <= 12 && d >= 1 && d <= 31;
}

using Setter = std::function<void(ConfigValues&, const Json::Value&)>;

// Built on the first call and then shared. The setters write only to the ConfigValues they are
// given, never to a Config. The generation code and number accept -1 because it marks them as
// derived.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"devices", [](ConfigValues& c, const Json::Value& v) { c.devices = intMember(v, "devices", 0, kMaxDevices); }},
      {"generation", [](ConfigValues& c, const Json::Value& v) { c.generation = intMember(v, "generation", 1, 255); }},
      {"generation_code",
       [](ConfigValues& c, const Json::Value& v) { c.generationCode = intMember(v, "generation_code", -1, 255); }},
      {"generation_number",
       [](ConfigValues& c, const Json::Value& v) { c.generationNumber = intMember(v, "generation_number", -1, 255); }},
      {"firmware_major",
       [](ConfigValues& c, const Json::Value& v) { c.firmwareMajor = intMember(v, "firmware_major", 0, 255); }},
      {"firmware_minor",
       [](ConfigValues& c, const Json::Value& v) { c.firmwareMinor = intMember(v, "firmware_minor", 0, 255); }},
      {"firmware_date",
       [](ConfigValues& c, const Json::Value& v) {
         // The type test matters for null, which asString would turn into an empty text and so
         // into "no date".
         if (!v.isString() || !validDate(v.asString()))
           throw std::invalid_argument("config: firmware_date must be YYYY-MM-DD (1990-2053) or empty");
         c.firmwareDate = v.asString();
       }},
      {"security_state",
       [](ConfigValues& c, const Json::Value& v) { c.securityState = intMember(v, "security_state", 0, 255); }},
      {"driver_wait_ms",
       [](ConfigValues& c, const Json::Value& v) { c.driverWaitMs = intMember(v, "driver_wait_ms", 0, 600000); }},
  };
  return table;
}

}  // namespace

ConfigValues Config::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

// Takes the values as they are: the range checks run only in apply.
void Config::set(const ConfigValues& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = values;
}

void Config::apply(const Json::Value& obj) {
  if (!obj.isObject()) throw std::invalid_argument("config: expected an object");
  std::lock_guard<std::mutex> lock(mutex_);
  // With {"devices": 4, "generation": 0} the copy gets 4 devices, then the generation throws and
  // values_ is still untouched. The lock is held from this copy to the store, so no other change
  // in between is lost.
  ConfigValues next = values_;
  for (const auto& key : obj.getMemberNames()) {
    auto it = setters().find(key);
    if (it == setters().end()) throw std::invalid_argument("config: unknown setting " + key);
    it->second(next, obj[key]);
  }
  values_ = next;
}

Json::Value Config::toJson() const {
  // get takes the lock itself; taking it here as well would deadlock, as the mutex is not
  // recursive.
  ConfigValues c = get();
  Json::Value v(Json::objectValue);
  v["devices"] = c.devices;
  v["generation"] = c.generation;
  v["generation_code"] = c.generationCode;
  v["generation_number"] = c.generationNumber;
  v["firmware_major"] = c.firmwareMajor;
  v["firmware_minor"] = c.firmwareMinor;
  v["firmware_date"] = c.firmwareDate;
  v["security_state"] = c.securityState;
  v["driver_wait_ms"] = c.driverWaitMs;
  return v;
}

}  // namespace vsksim
