// What the Redfish service was asked and what it answered, newest last, for
// tests and the stand-in tools: where a request came from ("channel",
// "control", "http"), its method, path as sent, headers, body and the status
// of the reply (0 when none was sent). Holds at most `capacity` entries.
// Not locked: the service serialises access.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <deque>
#include <string>

#include "http_message.h"

namespace vsksim::http {

struct LoggedRequest {
  uint64_t seq = 0;
  std::string source;
  std::string method;
  std::string path;
  HeaderList headers;
  std::string body;
  int status = 0;
};

class RequestLog {
 public:
  static constexpr size_t kDefaultCapacity = 1000;

  // Empty members match anything; PATH as targetMatches() compares it.
  struct Filter {
    std::string source;
    std::string method;
    std::string path;
    uint64_t since = 0;  // only entries with a larger seq
  };

  void add(LoggedRequest entry);
  // {"requests": [...], "last": seq of the newest entry so far, "dropped": entries the cap let go}
  Json::Value read(const Filter& filter) const;
  void clear();
  void setCapacity(size_t capacity);
  size_t capacity() const { return capacity_; }

 private:
  std::deque<LoggedRequest> entries_;
  uint64_t last_ = 0;
  uint64_t dropped_ = 0;
  size_t capacity_ = kDefaultCapacity;
};

}  // namespace vsksim::http
