// Runtime configuration of the simulated management processor. Set from the
// command line, the seed file and the control socket.
#pragma once
#include <json/json.h>

#include <mutex>
#include <string>

namespace vsksim {

constexpr int kMaxDevices = 64;

struct ConfigValues {
  int devices = 8;
  int generation = 5;
  int generationCode = -1;    // -1: derived from generation
  int generationNumber = -1;  // -1: derived from generation
  int firmwareMajor = 2;
  int firmwareMinor = 10;
  std::string firmwareDate = "2024-05-01";  // YYYY-MM-DD, empty for none
  int securityState = 3;
  int driverWaitMs = 2000;
};

class Config {
 public:
  ConfigValues get() const;
  void set(const ConfigValues& values);
  // Applies the members of OBJ that name settings; throws std::invalid_argument
  // for an unknown member or a value out of range, leaving the settings as they were.
  void apply(const Json::Value& obj);
  Json::Value toJson() const;

 private:
  mutable std::mutex mutex_;
  ConfigValues values_;
};

}  // namespace vsksim
