#include "http_resources.h"

#include <stdexcept>

#include "http_message.h"

namespace vsksim::http {
namespace {

constexpr const char* kMembers = "Members";
constexpr const char* kMembersCount = "Members@odata.count";
constexpr const char* kOdataId = "@odata.id";
constexpr const char* kId = "Id";

std::string withSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

}  // namespace

void mergePatch(Json::Value& target, const Json::Value& patch) {
  if (!patch.isObject()) {
    target = patch;
    return;
  }
  if (!target.isObject()) target = Json::Value(Json::objectValue);
  for (const auto& name : patch.getMemberNames()) {
    if (patch[name].isNull())
      target.removeMember(name);
    else
      mergePatch(target[name], patch[name]);
  }
}

std::string ResourceTree::key(const std::string& path) {
  std::string k = toLower(path.substr(0, path.find_first_of("?#")));
  while (k.size() > 1 && k.back() == '/') k.pop_back();
  return k.empty() ? "/" : k;
}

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

bool ResourceTree::exists(const std::string& path) const { return docs_.count(key(path)) != 0; }

std::vector<std::string> ResourceTree::paths() const {
  std::vector<std::string> out;
  for (const auto& [k, e] : docs_) out.push_back(e.path);
  return out;
}

bool ResourceTree::isCollection(const std::string& path) const {
  auto it = docs_.find(key(path));
  return it != docs_.end() && it->second.doc.isObject() && it->second.doc[kMembers].isArray();
}

void ResourceTree::put(const std::string& path, const Json::Value& doc) {
  std::string k = key(path);
  auto it = docs_.find(k);
  if (it != docs_.end()) {
    it->second.doc = doc;
    return;
  }
  docs_[k] = Entry{path, doc};
  listInParent(path);
}

bool ResourceTree::patch(const std::string& path, const Json::Value& changes) {
  auto it = docs_.find(key(path));
  if (it == docs_.end()) return false;
  mergePatch(it->second.doc, changes);
  return true;
}

std::string ResourceTree::newMemberId(const Json::Value& collection, const Json::Value& doc) const {
  std::string prefix = key(withSlash(collection[kOdataId].asString()));
  if (doc[kId].isString() && !doc[kId].asString().empty()) return doc[kId].asString();
  for (int n = 1;; ++n) {
    std::string id = std::to_string(n);
    bool used = false;
    for (const auto& m : collection[kMembers]) used = used || key(m[kOdataId].asString()) == key(prefix + id);
    if (!used) return id;
  }
}

std::optional<std::string> ResourceTree::create(const std::string& collection, Json::Value doc) {
  if (!isCollection(collection) || !doc.isObject()) return std::nullopt;
  Entry& c = docs_[key(collection)];
  Json::Value named = c.doc;
  named[kOdataId] = c.path;
  std::string id = newMemberId(named, doc);
  std::string path = withSlash(c.path) + id + "/";
  if (exists(path)) return std::nullopt;
  doc[kId] = id;
  doc[kOdataId] = path;
  put(path, doc);
  return path;
}

void ResourceTree::listInParent(const std::string& path) {
  std::string k = key(path);
  auto parent = docs_.find(parentKey(k));
  if (parent == docs_.end() || !parent->second.doc[kMembers].isArray()) return;
  Json::Value& members = parent->second.doc[kMembers];
  for (const auto& m : members)
    if (key(m[kOdataId].asString()) == k) return;
  Json::Value link;
  link[kOdataId] = path;
  members.append(link);
  parent->second.doc[kMembersCount] = static_cast<Json::Int>(members.size());
}

void ResourceTree::unlistInParent(const std::string& path) {
  std::string k = key(path);
  auto parent = docs_.find(parentKey(k));
  if (parent == docs_.end() || !parent->second.doc[kMembers].isArray()) return;
  Json::Value kept(Json::arrayValue);
  for (const auto& m : parent->second.doc[kMembers])
    if (key(m[kOdataId].asString()) != k) kept.append(m);
  parent->second.doc[kMembers] = kept;
  parent->second.doc[kMembersCount] = static_cast<Json::Int>(kept.size());
}

bool ResourceTree::remove(const std::string& path) {
  std::string k = key(path);
  auto it = docs_.find(k);
  if (it == docs_.end()) return false;
  std::string stored = it->second.path;
  std::string below = k == "/" ? "/" : k + "/";
  for (auto i = docs_.begin(); i != docs_.end();) {
    if (i->first == k || i->first.compare(0, below.size(), below) == 0)
      i = docs_.erase(i);
    else
      ++i;
  }
  unlistInParent(stored);
  return true;
}

void ResourceTree::load(const Json::Value& all) {
  if (!all.isObject()) throw std::runtime_error("redfish: resources must be an object of path: document");
  docs_.clear();
  for (const auto& path : all.getMemberNames()) docs_[key(path)] = Entry{path, all[path]};
}

Json::Value ResourceTree::save() const {
  Json::Value out(Json::objectValue);
  for (const auto& [k, e] : docs_) out[e.path] = e.doc;
  return out;
}

}  // namespace vsksim::http
