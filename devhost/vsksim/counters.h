// What happened on the devices, so tests can count exchanges without reading
// debug text.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace vsksim {

enum class DeviceEvent { OpenAttempt, Open, Write, Read, ReadTimeout, Release };

class Counters {
 public:
  void count(int device, DeviceEvent event);
  void openAttempt(int device, int error);  // error 0: opened
  void exchange(int device, uint8_t service, uint16_t command, uint16_t sequence);
  void bump(const std::string& name, int64_t by = 1);  // module-defined counters
  int64_t named(const std::string& name) const;
  Json::Value toJson() const;
  void reset();

 private:
  struct PerDevice {
    std::map<DeviceEvent, int64_t> events;
    std::map<int, std::map<int, int64_t>> commands;  // service -> command -> exchanges
  };
  // Plain records: the JSON form is built only when someone asks.
  struct OpenAttempt {
    int device;
    int error;
  };
  struct Request {
    int device;
    uint8_t service;
    uint16_t command;
    uint16_t sequence;
  };
  mutable std::mutex mutex_;
  std::map<int, PerDevice> devices_;
  std::deque<OpenAttempt> openLog_;
  std::deque<Request> sequences_;
  std::map<std::string, int64_t> named_;
};

}  // namespace vsksim
