/*
 * Keeps a bounded queue of requests, numbers each as it arrives and turns those a filter picks
 * into JSON. The numbering runs apart from the queue, so a reader can hand the "last" of one
 * reading back as `since` and get only what came after it.
 */
#include "http_requestlog.h"

#include "http_resources.h"

namespace vsksim::http {
namespace {

bool matches(const LoggedRequest& e, const RequestLog::Filter& f) {
  return e.seq > f.since && (f.source.empty() || f.source == e.source) &&
         (f.method.empty() || equalsIgnoreCase(f.method, e.method)) &&
         (f.path.empty() || targetMatches(f.path, e.path));
}

Json::Value toJson(const LoggedRequest& e) {
  Json::Value v;
  v["seq"] = static_cast<Json::UInt64>(e.seq);
  v["source"] = e.source;
  v["method"] = e.method;
  v["path"] = e.path;
  v["headers"] = Json::Value(Json::objectValue);
  // Of headers spelled alike the first is shown.
  for (const auto& [name, value] : e.headers)
    if (!v["headers"].isMember(name)) v["headers"][name] = value;
  v["body"] = e.body;
  v["status"] = e.status;
  return v;
}

}  // namespace

void RequestLog::add(LoggedRequest entry) {
  // Numbers start at 1, so the default `since` of 0 lets every entry through.
  entry.seq = ++last_;
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_) {
    entries_.pop_front();
    ++dropped_;
  }
}

Json::Value RequestLog::read(const Filter& filter) const {
  Json::Value out;
  out["requests"] = Json::Value(Json::arrayValue);
  for (const auto& e : entries_)
    if (matches(e, filter)) out["requests"].append(toJson(e));
  out["last"] = static_cast<Json::UInt64>(last_);
  out["dropped"] = static_cast<Json::UInt64>(dropped_);
  return out;
}

// last_ runs on, so a `since` taken before the clearing stays usable.
void RequestLog::clear() {
  entries_.clear();
  dropped_ = 0;
}

void RequestLog::setCapacity(size_t capacity) {
  capacity_ = capacity;
  while (entries_.size() > capacity_) {
    entries_.pop_front();
    ++dropped_;
  }
}

}  // namespace vsksim::http
