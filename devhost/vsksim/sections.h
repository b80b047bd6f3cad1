// Named parts of the seed and state files; each module owns its sections.
// Seed and state are both one JSON object {SECTION: VALUE, ...}.
#pragma once
#include <json/json.h>

#include <functional>
#include <map>
#include <string>

namespace vsksim {

class Sections {
 public:
  using Load = std::function<void(const Json::Value&)>;
  using Save = std::function<Json::Value()>;  // null: the section is seed-only

  void add(const std::string& name, Load load, Save save = nullptr);
  // Throws std::runtime_error for an unreadable file or an unknown section.
  void loadFile(const std::string& path);
  void load(const Json::Value& doc);
  Json::Value save() const;
  void saveFile(const std::string& path) const;

 private:
  struct Entry {
    Load load;
    Save save;
  };
  std::map<std::string, Entry> sections_;
};

}  // namespace vsksim
