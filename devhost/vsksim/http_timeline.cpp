/*
 * Patches documents once their rule's number of GETs or moment is reached. Nothing here runs by
 * itself: rules fire only inside add, countGet and fireDue, with the tree and the time the caller
 * passes in. Fired rules stay in the list, marked, so they can still be reported.
 */
#include "http_timeline.h"

#include <stdexcept>

#include "http_service.h"

namespace vsksim::http {

uint64_t Timeline::add(ResourceTree& tree, const std::string& path, const Trigger& when, const Json::Value& patch,
                       std::time_t now) {
  if (!tree.exists(path)) throw std::invalid_argument("timeline: nothing at " + path);
  Rule rule;
  rule.id = ++lastId_;
  rule.path = path;
  rule.when = when;
  rule.patch = patch;
  rules_.push_back(rule);
  // Zero is handled here because countGet would fire the rule only at the first GET. The stored
  // rule is fired, not the local copy, so the mark is kept.
  if (when.afterGets && *when.afterGets == 0) fire(tree, rules_.back());
  fireDue(tree, now);
  return rule.id;
}

void Timeline::fireDue(ResourceTree& tree, std::time_t now) {
  for (Rule& r : rules_)
    if (!r.fired && r.when.at && now >= *r.when.at) fire(tree, r);
}

void Timeline::countGet(ResourceTree& tree, const std::string& path) {
  std::string k = ResourceTree::key(path);
  for (Rule& r : rules_) {
    if (r.fired || !r.when.afterGets || ResourceTree::key(r.path) != k) continue;
    // With afterGets 2, the first GET leaves gets at 1 and the second fires the rule.
    if (++r.gets >= *r.when.afterGets) fire(tree, r);
  }
}

void Timeline::fire(ResourceTree& tree, Rule& rule) {
  // Marked fired even if the patch fails, so a missed rule is not tried again.
  rule.fired = true;
  rule.missed = !tree.patch(rule.path, rule.patch);
}

Json::Value Timeline::list() const {
  Json::Value out(Json::arrayValue);
  for (const Rule& r : rules_) {
    Json::Value j;
    j["id"] = static_cast<Json::UInt64>(r.id);
    j["path"] = r.path;
    if (r.when.afterGets) j["after_gets"] = static_cast<Json::UInt64>(*r.when.afterGets);
    if (r.when.at) j["at"] = isoTime(*r.when.at);
    j["gets"] = static_cast<Json::UInt64>(r.gets);
    j["fired"] = r.fired;
    j["missed"] = r.missed;
    j["patch"] = r.patch;
    out.append(j);
  }
  return out;
}

}  // namespace vsksim::http
