/*
 * Stores JSON documents in a sorted map under normalised path keys and keeps the "Members" lists
 * of collections in step as documents come and go. Callers may pass a path in any spelling: key()
 * reduces it for the lookup, while the entry holds the spelling used in replies and links. put()
 * and create() end in listInParent(), and remove() and removeBelow() in unlistInParent(), so a
 * parent's links and count follow. Each change raises version_, which lets a caller tell whether
 * something derived from the tree is still current.
 */
#include "http_resources.h"

#include <memory>
#include <stdexcept>

#include "http_message.h"

namespace vsksim::http {
namespace {

constexpr const char* kMembers = "Members";
constexpr const char* kMembersCount = "Members@odata.count";
constexpr const char* kOdataId = "@odata.id";
constexpr const char* kId = "Id";

std::string withSlash(const std::string& path) { return !path.empty() && path.back() == '/' ? path : path + "/"; }

// Reads without adding the member, as the non-const operator[] would.
bool hasList(const Json::Value& doc) { return doc.isObject() && doc[kMembers].isArray(); }

void recount(Json::Value& doc) {
  if (hasList(doc)) doc[kMembersCount] = static_cast<Json::Int>(doc[kMembers].size());
}

bool allObjects(const Json::Value& list, bool nullAllowed) {
  for (const auto& e : list)
    if (!e.isObject() && !(nullAllowed && e.isNull())) return false;
  return true;
}

void merge(Json::Value& target, const Json::Value& patch, bool nullKeeps);

// Arrays of objects of the same length merge element by element.
void mergeArray(Json::Value& target, const Json::Value& patch) {
  // With a target of [{"a":1},{"a":2}], the patch [null,{"a":5}] gives [{"a":1},{"a":5}], while
  // [{"a":5}] differs in length and becomes the whole array. The target itself may hold no null,
  // as there would be no object to merge into.
  if (!target.isArray() || target.size() != patch.size() || !allObjects(target, false) || !allObjects(patch, true)) {
    target = patch;
    return;
  }
  for (Json::ArrayIndex i = 0; i < patch.size(); ++i)
    if (!patch[i].isNull()) merge(target[i], patch[i], true);
}

// NULL_KEEPS: inside an element merge, where null means "leave it".
void merge(Json::Value& target, const Json::Value& patch, bool nullKeeps) {
  if (patch.isArray()) {
    mergeArray(target, patch);
    return;
  }
  if (!patch.isObject()) {
    if (!(nullKeeps && patch.isNull())) target = patch;
    return;
  }
  // A scalar, null or array in the way of an object patch gives way to an empty object, which the
  // loop then fills.
  if (!target.isObject()) target = Json::Value(Json::objectValue);
  for (const auto& name : patch.getMemberNames()) {
    const Json::Value& change = patch[name];
    // Tested before target[name] is reached, since the non-const operator[] would add a missing
    // member as null.
    if (nullKeeps && change.isNull()) continue;
    merge(target[name], change, nullKeeps);
  }
}

}  // namespace

void applyPatch(Json::Value& target, const Json::Value& patch) { merge(target, patch, false); }

std::string linkOf(const Json::Value& link) {
  return link.isObject() && link[kOdataId].isString() ? link[kOdataId].asString() : std::string();
}

std::vector<std::string> pathSegments(const std::string& path) {
  std::vector<std::string> out;
  std::string k = ResourceTree::key(path);
  size_t pos = 0;
  while (pos < k.size()) {
    size_t end = k.find('/', pos);
    if (end == std::string::npos) end = k.size();
    if (end > pos) out.push_back(k.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

bool segmentsMatch(const std::vector<std::string>& pattern, const std::vector<std::string>& segments) {
  if (pattern.size() != segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i)
    if (pattern[i] != "*" && pattern[i] != segments[i]) return false;
  return true;
}

bool parseObject(const std::string& text, Json::Value& out) {
  // Shared by all calls, as building a reader only reads it; the reader itself is made anew each
  // time.
  static const Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

bool targetMatches(const std::string& pattern, const std::string& target) {
  if (ResourceTree::key(pattern) != ResourceTree::key(target)) return false;
  std::string query = queryOf(pattern);
  return query.empty() || query == queryOf(target);
}

Json::Value withoutServerMembers(const Json::Value& doc) {
  if (!doc.isObject()) return doc;
  Json::Value out = doc;
  for (const auto& name : doc.getMemberNames())
    if (name.find("@odata.") != std::string::npos) out.removeMember(name);
  return out;
}

std::string ResourceTree::key(const std::string& path) {
  // "/Redfish/V1/Systems/?x=1" becomes "/redfish/v1/systems". An empty path, or one that is only a
  // query, becomes "/".
  std::string k = toLower(path.substr(0, path.find_first_of("?#")));
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  return k.empty() ? "/" : k;
}

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent here.
std::string ResourceTree::parentKey(const std::string& k) {
  size_t slash = k.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return k.substr(0, slash);
}

std::optional<Json::Value> ResourceTree::get(const std::string& path) const {
  auto it = docs_.find(key(path));
  if (it == docs_.end()) return std::nullopt;
  return it->second.doc;
}

std::string ResourceTree::canonical(const std::string& path) const {
  auto it = docs_.find(key(path));
  return it == docs_.end() ? path : it->second.path;
}

const Json::Value* ResourceTree::peek(const std::string& path) const {
  auto it = docs_.find(key(path));
  return it == docs_.end() ? nullptr : &it->second.doc;
}

bool ResourceTree::within(const std::string& k, const std::string& base) {
  if (base == "/") return true;
  // The character after the base must be a slash or the end: "/a/b/c" lies within "/a/b", "/a/bc"
  // does not.
  return k.compare(0, base.size(), base) == 0 && (k.size() == base.size() || k[base.size()] == '/');
}

bool ResourceTree::exists(const std::string& path) const { return docs_.count(key(path)) != 0; }

std::vector<std::string> ResourceTree::paths() const {
  std::vector<std::string> out;
  for (const auto& [k, e] : docs_) out.push_back(e.path);
  return out;
}

bool ResourceTree::isCollection(const std::string& path) const {
  auto it = docs_.find(key(path));
  return it != docs_.end() && hasList(it->second.doc);
}

void ResourceTree::put(const std::string& path, const Json::Value& doc) {
  ++version_;
  std::string k = key(path);
  auto it = docs_.find(k);
  // Replacing keeps the stored path and leaves the parent's list alone; only a new document goes
  // on to be listed.
  if (it != docs_.end()) {
    it->second.doc = doc;
    recount(it->second.doc);
    return;
  }
  Entry& e = docs_[k] = Entry{path, doc};
  recount(e.doc);
  listInParent(path);
}

bool ResourceTree::patch(const std::string& path, const Json::Value& changes) {
  auto it = docs_.find(key(path));
  if (it == docs_.end()) return false;
  ++version_;
  applyPatch(it->second.doc, changes);
  recount(it->second.doc);
  return true;
}

// The lowest free number above those handed out before, so the path of a
// removed member is not handed out again.
std::string ResourceTree::newMemberId(const std::string& collectionKey, const Json::Value& collection,
                                      const Json::Value& doc) {
  if (doc[kId].isString() && !doc[kId].asString().empty()) return doc[kId].asString();
  std::string prefix = collectionKey == "/" ? "/" : collectionKey + "/";
  // Starts at 0 for a collection not seen before. With members 1 and 3 present the first call
  // gives 2 and the next gives 4.
  long n = lastIds_[collectionKey];
  bool used = true;
  while (used) {
    std::string k = prefix + std::to_string(++n);
    used = docs_.count(k) != 0;
    // A link may name a member that has no document, and its number counts as taken as well.
    for (const auto& m : collection[kMembers]) used = used || key(linkOf(m)) == k;
  }
  lastIds_[collectionKey] = n;
  return std::to_string(n);
}

std::optional<std::string> ResourceTree::create(const std::string& collection, Json::Value doc) {
  if (!isCollection(collection) || !doc.isObject()) return std::nullopt;
  Entry& c = docs_[key(collection)];
  std::string id = newMemberId(key(collection), c.doc, doc);
  // Built on the collection's stored path, so the new member follows that spelling whatever the
  // caller used.
  std::string path = withSlash(c.path) + id + "/";
  if (exists(path)) return std::nullopt;
  doc[kId] = id;
  doc[kOdataId] = path;
  // Also adds the link to the collection, whose key is the parent key of the new path.
  put(path, doc);
  return path;
}

void ResourceTree::listInParent(const std::string& path) {
  std::string k = key(path);
  auto parent = docs_.find(parentKey(k));
  if (parent == docs_.end() || !hasList(parent->second.doc)) return;
  Json::Value& members = parent->second.doc[kMembers];
  // A link already there, in any spelling of the path, is kept as it is, so seeded lists gain no
  // duplicates.
  for (const auto& m : members)
    if (key(linkOf(m)) == k) return;
  ++version_;
  Json::Value link;
  link[kOdataId] = path;
  members.append(link);
  recount(parent->second.doc);
}

void ResourceTree::unlistInParent(const std::string& path) {
  std::string k = key(path);
  auto parent = docs_.find(parentKey(k));
  if (parent == docs_.end() || !hasList(parent->second.doc)) return;
  ++version_;
  Json::Value kept(Json::arrayValue);
  for (const auto& m : parent->second.doc[kMembers])
    if (key(linkOf(m)) != k) kept.append(m);
  parent->second.doc[kMembers] = kept;
  recount(parent->second.doc);
}

bool ResourceTree::remove(const std::string& path) {
  if (!exists(path)) return false;
  removeBelow(path);
  return true;
}

size_t ResourceTree::removeBelow(const std::string& path) {
  std::string k = key(path);
  auto top = docs_.find(k);
  // Copied now, because the loop erases the entry that holds it.
  std::string stored = top == docs_.end() ? path : top->second.path;
  size_t removed = 0;
  // Keys that start with K are neighbours in the map, but not all of them lie below it: "/a/b-c"
  // sorts between "/a/b" and "/a/b/c". Such a key is stepped over instead of ending the loop.
  for (auto i = docs_.lower_bound(k); i != docs_.end() && i->first.compare(0, k.size(), k) == 0;) {
    if (within(i->first, k)) {
      i = docs_.erase(i);
      ++removed;
      ++version_;
    } else {
      ++i;
    }
  }
  if (removed) unlistInParent(stored);
  return removed;
}

void ResourceTree::load(const Json::Value& all) {
  if (!all.isObject()) throw std::runtime_error("redfish: resources must be an object of path: document");
  clear();  // moves the version on
  for (const auto& path : all.getMemberNames()) {
    // Written straight into the map, without put(): the "Members" lists are taken as given and
    // only their counts are set. Of two names with the same key the later one stays.
    Entry& e = docs_[key(path)] = Entry{path, all[path]};
    recount(e.doc);
  }
}

Json::Value ResourceTree::save() const {
  Json::Value out(Json::objectValue);
  for (const auto& [k, e] : docs_) out[e.path] = e.doc;
  return out;
}

}  // namespace vsksim::http
