// Timed changes of documents, so that another agent's work can finish while a
// client waits: a rule PATCHes one document (by the service's PATCH rule)
// once that path has been read a number of times, or once the management
// processor's clock has reached a moment. Rules fire once, in the order they
// were added. Not locked: the service serialises access.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "http_resources.h"

namespace vsksim::http {

class Timeline {
 public:
  // When a rule fires: after that many GETs of its path answered 200, or
  // once the clock reaches the moment.
  struct Trigger {
    std::optional<uint64_t> afterGets;
    std::optional<std::time_t> at;
  };

  // Adds a rule for the document at PATH (it must exist) and gives its id;
  // a rule due at once (no GETs to wait for, a moment passed) fires now.
  // Throws std::invalid_argument when PATH holds no document.
  uint64_t add(ResourceTree& tree, const std::string& path, const Trigger& when, const Json::Value& patch,
               std::time_t now);
  // Fires the rules whose moment has come.
  void fireDue(ResourceTree& tree, std::time_t now);
  // Counts a GET of PATH answered 200, firing the rules it completes.
  void countGet(ResourceTree& tree, const std::string& path);
  // [{id, path, after_gets | at, gets, fired, missed}, ...] in order.
  Json::Value list() const;
  void clear() { rules_.clear(); }

 private:
  struct Rule {
    uint64_t id = 0;
    std::string path;
    Trigger when;
    Json::Value patch;
    uint64_t gets = 0;
    bool fired = false;
    bool missed = false;  // fired when its document was gone
  };
  static void fire(ResourceTree& tree, Rule& rule);
  std::vector<Rule> rules_;
  uint64_t lastId_ = 0;
};

}  // namespace vsksim::http
