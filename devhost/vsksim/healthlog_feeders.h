// The health log's feeder side: classes, feeders with their selected code,
// the descriptors and filters they sent, and every record received, kept
// decoded for the control socket. Thread-safe.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vsksim {

namespace healthlog {

// Result words of the health-log service.
constexpr int32_t kOk = 0;
constexpr int32_t kRefused = 1;
constexpr int32_t kBadRequest = 2;
constexpr int32_t kNotFound = 3;
constexpr int32_t kInvalidHandle = 5;
constexpr int32_t kNoClass = -1;

constexpr size_t kDescriptorSize = 96;
constexpr uint32_t kDescribeClass = 1;
constexpr uint32_t kDescribeCode = 2;
constexpr uint32_t kDescribeField = 3;

}  // namespace healthlog

struct FeederRegistration {
  std::string name;
  uint32_t classNumber = 0;
  uint32_t flags = 0;
  uint32_t recordSize = 0;
  uint32_t recordCount = 0;
};

struct LogRequest {
  uint32_t handle = 0;
  uint32_t operation = 0;
  int32_t instance = 0;
  int32_t field = 0;
  std::vector<uint8_t> data;
};

class HealthLogFeeders {
 public:
  // The class number (same name, same number), or -1 when all are taken.
  int32_t allocateClass(const std::string& name);
  // Result word; HANDLE is set on success.
  int32_t registerFeeder(const FeederRegistration& reg, uint32_t& handle);
  int32_t unregisterFeeder(uint32_t handle);
  int32_t setCode(uint32_t handle, uint32_t code);
  int32_t describe(uint32_t handle, uint32_t kind, const uint8_t* list, size_t size);
  int32_t setFilter(uint32_t handle, uint32_t type, const std::vector<uint32_t>& entries);
  int32_t log(const LogRequest& request);
  void noteRefusedLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refusedLogs_;
  }

  // A management-processor reset: classes, feeders and handles are gone; what
  // was received stays readable.
  void reset();
  // Drops what was received (records, descriptors, filters).
  void clearReceived();
  Json::Value toJson() const;

 private:
  struct Feeder {
    FeederRegistration reg;
    int code = -1;  // none selected yet
  };
  struct Field {
    unsigned type = 0;
    unsigned size = 0;
    std::string name;
  };
  using CodeKey = std::pair<unsigned, unsigned>;  // class, code

  Feeder* feeder(uint32_t handle);
  void keepDescriptor(const Feeder& f, uint32_t kind, const uint8_t* d);
  Json::Value decodeFields(const Feeder& f, const std::vector<uint8_t>& data) const;

  mutable std::mutex mutex_;
  std::map<std::string, int32_t> classes_;
  std::map<uint32_t, Feeder> feeders_;
  uint32_t nextHandle_ = 0x00010001;  // never reused, so stale handles stay stale
  std::map<CodeKey, std::map<unsigned, Field>> fields_;
  Json::Value descriptors_{Json::arrayValue};
  Json::Value filters_{Json::arrayValue};
  Json::Value records_{Json::arrayValue};
  int64_t resets_ = 0;
  int64_t refusedLogs_ = 0;
};

}  // namespace vsksim
