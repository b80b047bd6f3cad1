/*
 * Works out which provider claims which page by walking the tree afresh on each call: the
 * collection's member links lead to the provider documents, and their "Resources" entries become
 * claims. Nothing is kept between calls, so a change of the tree shows at once. Lookups compare
 * path keys, and add() and remove() gather the claims they act on before they change the tree.
 */
#include "http_providers.h"

#include <set>

namespace vsksim::http::providers {
namespace {

constexpr const char* kPageArea = "/redfish/v1/systems/1";

std::vector<std::string> providerPaths(const ResourceTree& tree) {
  std::vector<std::string> out;
  const Json::Value* c = tree.peek(kCollection);
  if (!c || !c->isObject() || !(*c)["Members"].isArray()) return out;
  for (const auto& m : (*c)["Members"])
    if (!linkOf(m).empty()) out.push_back(linkOf(m));
  return out;
}

void appendClaims(const Json::Value& doc, const std::string& provider, std::vector<Claim>& out) {
  if (!doc.isObject() || !doc["Resources"].isArray()) return;
  for (const auto& r : doc["Resources"]) {
    if (!r.isObject() || !r["href"].isString() || r["href"].asString().empty()) continue;
    std::string href = r["href"].asString();
    out.push_back({href, ResourceTree::key(href), r["Type"].isString() ? r["Type"].asString() : "", provider});
  }
}

}  // namespace

std::vector<Claim> claims(const ResourceTree& tree) {
  std::vector<Claim> out;
  for (const auto& p : providerPaths(tree))
    if (const Json::Value* doc = tree.peek(p)) appendClaims(*doc, p, out);
  return out;
}

std::optional<Claim> claimFor(const ResourceTree& tree, const std::string& path) {
  std::string k = ResourceTree::key(path);
  std::optional<Claim> best;
  // Every matching key is a prefix of K, so the longest is the closest: for /a/b/c a claim on /a/b
  // beats one on /a. At equal length the first listed stays.
  for (auto& c : claims(tree))
    if (ResourceTree::within(k, c.key) && (!best || c.key.size() > best->key.size())) best = c;
  return best;
}

std::string typeOf(const ResourceTree& tree, const std::string& path) {
  std::string k = ResourceTree::key(path);
  for (const auto& c : claims(tree))
    if (c.key == k && !c.type.empty()) return c.type;
  return {};
}

bool inPageArea(const std::string& path) {
  std::string k = ResourceTree::key(path);
  // /redfish/v1/systems/1/bios is inside; /redfish/v1/systems/1 itself and /redfish/v1/systems/10
  // are not.
  return k != kPageArea && ResourceTree::within(k, kPageArea);
}

bool isEntry(const ResourceTree& tree, const std::string& path) {
  std::string k = ResourceTree::key(path);
  for (const auto& p : providerPaths(tree))
    if (ResourceTree::key(p) == k) return tree.exists(p);
  return false;
}

std::optional<std::string> add(ResourceTree& tree, const Json::Value& doc) {
  std::vector<Claim> wanted;
  appendClaims(doc, "", wanted);
  std::set<std::string> keys;
  for (const auto& c : wanted) keys.insert(c.key);
  // A set, so a provider that shares several hrefs with DOC is removed once.
  std::set<std::string> taken;
  for (const auto& c : claims(tree))
    if (keys.count(c.key)) taken.insert(c.provider);
  for (const auto& p : taken) tree.remove(p);
  return tree.create(kCollection, doc);
}

bool remove(ResourceTree& tree, const std::string& path) {
  if (!isEntry(tree, path)) return false;
  // Copied out first, because the pointer from peek() holds only until the tree changes.
  std::vector<Claim> own;
  if (const Json::Value* doc = tree.peek(path)) appendClaims(*doc, path, own);
  for (const auto& c : own) tree.removeBelow(c.href);
  tree.remove(path);
  return true;
}

}  // namespace vsksim::http::providers
