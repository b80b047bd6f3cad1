// The service's concrete resources: both kinds of sessions, the providers
// and their pages, virtual media and the clock.
#include <ctime>

#include "http_providers.h"
#include "http_service.h"

namespace vsksim::http {
namespace {

// One space, not an empty string: login compares both credentials with it, so an empty UserName
// and Password do not count as blank.
constexpr const char* kBlank = " ";

// A default Json::Value is null; naming the object type makes replies to a DELETE carry {}
// instead.
Json::Value empty() { return Json::Value(Json::objectValue); }

// The session kind whose collection holds PATH, or nothing.
std::optional<SessionKind> sessionKindOf(const std::string& key) {
  // Neither collection's path lies inside the other's, so at most one kind matches and the order
  // of the two does not matter.
  for (SessionKind kind : {SessionKind::Service, SessionKind::Tool})
    if (ResourceTree::within(key, ResourceTree::key(SessionStore::collection(kind)))) return kind;
  return std::nullopt;
}

// Split once, on the first call, and kept for the life of the program, so the returned reference
// stays valid. The two "*" match the manager and the device.
const std::vector<std::string>& virtualMediaPattern() {
  static const std::vector<std::string> p = pathSegments("/redfish/v1/Managers/*/VirtualMedia/*");
  return p;
}

const std::vector<std::string>& dateTimePattern() {
  static const std::vector<std::string> p = pathSegments("/redfish/v1/Managers/*/DateTime");
  return p;
}

}  // namespace

std::string isoTime(std::time_t t) {
  // gmtime_r fills this local tm, where gmtime would share one static buffer between threads. The
  // result has 20 characters for a four-digit year, so 32 bytes hold it: 0 gives
  // "1970-01-01T00:00:00Z".
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::optional<Reply> Service::sessionReply(const Request& rq, const Context& ctx) {
  std::string k = ResourceTree::key(rq.path);
  auto kind = sessionKindOf(k);
  if (!kind) return std::nullopt;
  std::string base = ResourceTree::key(SessionStore::collection(*kind));
  // Login comes before the token check, as a client that logs in has no token yet. Every other
  // request on sessions must pass the check below.
  if (k == base && rq.is("POST")) return login(rq, *kind, ctx);
  if (!authorised(rq)) return errorReply(401, "no valid session");
  // What follows the collection and one slash: ".../Sessions/7" gives "7". The collection itself
  // gives an empty id, which the branches below use to tell it from a single session.
  std::string id = k == base ? "" : k.substr(base.size() + 1);
  // A deeper path such as ".../Sessions/7/x" also lies within the collection but names no session.
  if (id.find('/') != std::string::npos) return errorReply(404, "no such session resource");
  if (rq.is("GET")) return id.empty() ? sessionCollection(*kind) : sessionDocument(*kind, id);
  if (rq.is("DELETE") && !id.empty()) {
    if (!sessions_.close(*kind, id)) return errorReply(404, "no such session");
    return jsonReply(200, empty());
  }
  // Reached by a DELETE of the whole collection, a POST to a single session and any PATCH or PUT.
  return errorReply(405, "not allowed on sessions");
}

// The tool may log in with blank credentials where the security state
// lets anyone in; everyone else needs an account.
Reply Service::login(const Request& rq, SessionKind kind, const Context& ctx) {
  Json::Value body;
  if (!parseObject(rq.body, body) || !body["UserName"].isString() || !body["Password"].isString())
    return errorReply(400, "a session needs UserName and Password");
  std::string user = body["UserName"].asString();
  std::string password = body["Password"].asString();
  // A Tool login with " " and " " passes at state 3 or below; at state 4 it counts only if an
  // account matches. The loop below can turn known to true but never back to false.
  bool known = kind == SessionKind::Tool && user == kBlank && password == kBlank && securityState() <= kProductionState;
  for (const auto& a : accounts_) known = known || (a.user == user && a.password == password);
  if (!known) return errorReply(401, "login refused");
  // A reference to the entry inside the store, valid until that session is closed or the store is
  // cleared, so the reply is built from it at once.
  const SessionInfo& s = sessions_.open(kind, user);
  Reply r = sessionDocument(kind, s.id);
  r.status = 201;
  // The token travels only in this header; sessionDocument leaves it out of the body, so a later
  // GET of the session does not show it.
  r.set(kTokenHeader, s.token);
  r.set("Location", absolute(ctx, s.path));
  return r;
}

Reply Service::sessionDocument(SessionKind kind, const std::string& id) const {
  const SessionInfo* s = sessions_.find(kind, id);
  if (!s) return errorReply(404, "no such session");
  Json::Value doc;
  doc["@odata.id"] = s->path;
  doc["Id"] = s->id;
  doc["Name"] = "User Session";
  doc["UserName"] = s->user;
  return jsonReply(200, doc);
}

Reply Service::sessionCollection(SessionKind kind) const {
  Json::Value doc;
  doc["@odata.id"] = SessionStore::collection(kind);
  // Set before the loop so that a kind without sessions still shows an empty array and a count of
  // 0.
  doc["Members"] = Json::Value(Json::arrayValue);
  for (const auto& s : sessions_.list(kind)) {
    Json::Value m;
    m["@odata.id"] = s.path;
    doc["Members"].append(m);
  }
  doc["Members@odata.count"] = static_cast<Json::Int>(doc["Members"].size());
  return jsonReply(200, doc);
}

// POST to the collection registers (taking over claimed hrefs); DELETE of an
// entry drops it with its pages. The rest is the generic tree's.
std::optional<Reply> Service::providerReply(const Request& rq, const Context& ctx) {
  std::string k = ResourceTree::key(rq.path);
  bool collection = k == ResourceTree::key(providers::kCollection);
  if (collection && rq.is("POST")) {
    Json::Value body;
    if (!parseObject(rq.body, body)) return errorReply(400, "the body is no JSON object");
    auto created = providers::add(tree_, withoutServerMembers(body));
    if (!created) return errorReply(409, "the provider exists");
    Reply r = documentReply(*created, rq);
    r.status = 201;
    r.set("Location", absolute(ctx, *created));
    return r;
  }
  // Tested before the general DELETE below, so that the collection is never handed to
  // providers::remove as if it were one of its entries.
  if (collection && rq.is("DELETE")) return errorReply(405, "the providers collection stays");
  if (!rq.is("DELETE") || !ResourceTree::within(k, ResourceTree::key(providers::kCollection))) return std::nullopt;
  if (!providers::remove(tree_, rq.path)) return errorReply(404, "no such provider");
  return jsonReply(200, empty());
}

void Service::setMediaObserver(MediaChange observer) {
  // The observer is later called with this same lock held. The mutex is not recursive, so an
  // observer that calls a locking method such as this one would block itself.
  std::lock_guard<std::mutex> lock(mutex_);
  mediaObserver_ = std::move(observer);
}

// A PATCH of "Image" inserts media (any value) or ejects it (null); a
// changed image is told to the observer.
std::optional<Reply> Service::virtualMediaReply(const Request& rq) {
  if (!rq.is("PATCH") || !segmentsMatch(virtualMediaPattern(), pathSegments(rq.path))) return std::nullopt;
  Json::Value body;
  if (!bodyObject(rq, body)) return errorReply(400, "the body is no JSON object");
  const Json::Value* before = tree_.peek(rq.path);
  // Copied before the patch, which may change the document that before points into. A missing
  // document or a missing Image counts as null.
  Json::Value imageBefore = before ? before->get("Image", Json::Value()) : Json::Value();
  if (!tree_.patch(rq.path, withoutServerMembers(body))) return errorReply(404, "no resource at " + rq.path);
  if (body.isMember("Image")) {
    Json::Value inserted;
    // A second patch after the client's own, so Inserted follows Image even if the body carried
    // another value. Null gives false; any other value, even "", gives true. A body without Image
    // leaves Inserted as the first patch made it.
    inserted["Inserted"] = !body["Image"].isNull();
    tree_.patch(rq.path, inserted);
    // Sending the same image again, or null where there was none, changes nothing for the observer
    // and is not told.
    if (mediaObserver_ && body["Image"] != imageBefore) tellMediaChange(rq.path, body["Image"]);
  }
  return documentReply(rq.path, rq);
}

// The caller must have checked that an observer is set, since calling an empty std::function
// throws. The types are read after the patch, so a MediaTypes changed by the same request is what
// the observer gets. Entries that are not strings are skipped, and an image that is not a string
// is passed on as empty, like an eject.
void Service::tellMediaChange(const std::string& path, const Json::Value& image) {
  std::vector<std::string> types;
  if (const Json::Value* doc = tree_.peek(path))
    for (const auto& t : doc->get("MediaTypes", Json::Value(Json::arrayValue)))
      if (t.isString()) types.push_back(t.asString());
  mediaObserver_(types, image.isString() ? image.asString() : std::string());
}

std::optional<Reply> Service::dateTimeReply(const Request& rq) {
  if (!rq.is("GET") || !segmentsMatch(dateTimePattern(), pathSegments(rq.path)) || !tree_.exists(rq.path))
    return std::nullopt;
  // The time goes into a copy, so each GET shows the clock as it is now and the document in the
  // tree stays as it was. Without a document at the path, the request is left to the other
  // handlers.
  Json::Value doc = view(rq.path, rq);
  doc["DateTime"] = isoTime(clockUnlocked());
  return jsonReply(200, doc);
}

// Pages exist only while a provider claims them: unclaimed ones answer 404
// to everything; a claimed page without content answers GET with 204 and
// takes a PUT, but no PATCH, until it has content.
std::optional<Reply> Service::pageReply(const Request& rq) {
  auto claim = providers::claimFor(tree_, rq.path);
  // A claimed path is served even outside the page area. Only a path that is neither claimed nor
  // in the area is passed on.
  if (!claim && !providers::inPageArea(rq.path)) return std::nullopt;
  if (!claim) return errorReply(404, "no provider serves " + rq.path);
  bool filled = tree_.exists(rq.path);
  if (rq.is("GET")) {
    if (filled) return documentReply(rq.path, rq);
    // 204 tells a claimed page that is still empty from an unclaimed one, which got 404 above.
    Reply r;
    r.status = 204;
    r.set("OData-Version", "4.0");
    return r;
  }
  if (rq.is("DELETE")) {
    if (!tree_.remove(rq.path)) return errorReply(404, "the page has no content");
    return jsonReply(200, empty());
  }
  if (!rq.is("PUT") && !rq.is("PATCH")) return errorReply(405, "pages take GET, PUT, PATCH and DELETE");
  Json::Value body;
  // A PATCH without a body passes as an empty object: it changes nothing, yet still answers 404 if
  // the page has no content.
  if (!bodyObject(rq, body)) return errorReply(400, "the body is no JSON object");
  body = withoutServerMembers(body);
  if (rq.is("PUT"))
    tree_.put(rq.path, body);
  else if (!tree_.patch(rq.path, body))
    return errorReply(404, "the page has no content");
  return documentReply(rq.path, rq);
}

}  // namespace vsksim::http
