// The Redfish service's documents: JSON objects addressed by path. Paths
// match without regard to case or a trailing slash; each document keeps the
// path it was first stored under. A document with a "Members" list always
// carries its "Members@odata.count". Not locked: the service serialises access.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsksim::http {

class ResourceTree {
 public:
  // Lower case, query dropped, no trailing slash (the root stays "/").
  static std::string key(const std::string& path);
  // Whether the path KEY lies at or below the path key BASE.
  static bool within(const std::string& key, const std::string& base);

  std::optional<Json::Value> get(const std::string& path) const;
  // The stored document itself, or null; valid until the next change.
  const Json::Value* peek(const std::string& path) const;
  // The stored form of a path (as first written), or PATH itself when unknown.
  std::string canonical(const std::string& path) const;
  bool exists(const std::string& path) const;
  std::vector<std::string> paths() const;

  // Stores DOC; a new document is also listed in its parent collection.
  void put(const std::string& path, const Json::Value& doc);
  // Merges CHANGES into the document by the PATCH rule (applyPatch).
  bool patch(const std::string& path, const Json::Value& changes);
  // Creates a member of the collection at PATH (a document with "Members");
  // returns the member's path, or nothing when PATH is no collection.
  std::optional<std::string> create(const std::string& collection, Json::Value doc);
  // Removes the document, the ones below it and its collection listing.
  bool remove(const std::string& path);
  // The same whether or not a document lies at PATH itself; how many went.
  size_t removeBelow(const std::string& path);
  bool isCollection(const std::string& path) const;

  void clear() {
    docs_.clear();
    lastIds_.clear();
    ++version_;
  }
  // Moves on with every change of any document: what was built from the
  // tree at one version holds until the next.
  uint64_t version() const { return version_; }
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
  std::string newMemberId(const std::string& collectionKey, const Json::Value& collection, const Json::Value& doc);
  std::map<std::string, Entry> docs_;
  std::map<std::string, long> lastIds_;  // collection key -> last number handed out
  uint64_t version_ = 0;
};

// The service's PATCH rule: objects merge member by member, recursively;
// scalars and null replace (a null member stays, as null). Arrays are
// replaced whole, except that an array of objects patched with an array of
// the same length whose elements are objects or null merges element by
// element; there a null element, and a null member anywhere inside an
// element, leave their target as it was.
void applyPatch(Json::Value& target, const Json::Value& patch);

// The "@odata.id" of a link object; empty for anything else.
std::string linkOf(const Json::Value& link);

// The segments of a path's key ("/a/B/" -> {"a", "b"}).
std::vector<std::string> pathSegments(const std::string& path);
// Whether SEGMENTS fit PATTERN, whose "*" entries match any one segment.
bool segmentsMatch(const std::vector<std::string>& pattern, const std::vector<std::string>& segments);

// Parses TEXT as one JSON object; false for anything else.
bool parseObject(const std::string& text, Json::Value& out);

// Whether the request TARGET names the path PATTERN (as keys compare). A
// pattern with a query also needs the same query ("?$expand=.").
bool targetMatches(const std::string& pattern, const std::string& target);

// DOC without its top-level "@odata.*" members and annotations
// ("Members@odata.count"): those are the server's to set.
Json::Value withoutServerMembers(const Json::Value& doc);

}  // namespace vsksim::http
