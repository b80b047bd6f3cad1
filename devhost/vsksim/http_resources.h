// The Redfish service's documents: JSON objects addressed by path. Paths
// match without regard to case or a trailing slash; each document keeps the
// path it was first stored under. Not locked: the service serialises access.
#pragma once
#include <json/json.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsksim::http {

class ResourceTree {
 public:
  // Lower case, query dropped, no trailing slash (the root stays "/").
  static std::string key(const std::string& path);

  std::optional<Json::Value> get(const std::string& path) const;
  // The stored form of a path (as first written), or PATH itself when unknown.
  std::string canonical(const std::string& path) const;
  bool exists(const std::string& path) const;
  std::vector<std::string> paths() const;

  // Stores DOC; a new document is also listed in its parent collection.
  void put(const std::string& path, const Json::Value& doc);
  // Merge patch: objects merge member by member, null removes a member.
  bool patch(const std::string& path, const Json::Value& changes);
  // Creates a member of the collection at PATH (a document with "Members");
  // returns the member's path, or nothing when PATH is no collection.
  std::optional<std::string> create(const std::string& collection, Json::Value doc);
  // Removes the document, the ones below it and its collection listing.
  bool remove(const std::string& path);
  bool isCollection(const std::string& path) const;

  void clear() { docs_.clear(); }
  // {"path": document, ...}; throws std::runtime_error for a non-object.
  void load(const Json::Value& all);
  Json::Value save() const;

 private:
  struct Entry {
    std::string path;
    Json::Value doc;
  };
  static std::string parentKey(const std::string& key);
  void listInParent(const std::string& path);
  void unlistInParent(const std::string& path);
  std::string newMemberId(const Json::Value& collection, const Json::Value& doc) const;
  std::map<std::string, Entry> docs_;
};

// Applies an RFC 7396 merge patch to TARGET.
void mergePatch(Json::Value& target, const Json::Value& patch);

}  // namespace vsksim::http
