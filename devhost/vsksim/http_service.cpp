/*
 * Answers Redfish requests from a document tree, with injected faults, redirects, sessions, routes
 * and provider pages taking their turn before the plain tree. handle() parses the text, takes the
 * lock, lets due timeline rules change the tree, has serve() find the reply, then logs the
 * exchange. The public methods that read or change shared state mostly take the same mutex_, so
 * code running inside handle() must use the Unlocked variants or the members directly. GET replies
 * are cached as text for as long as the tree's version stands still.
 */
#include "http_service.h"

#include <sstream>
#include <stdexcept>

#include "http_providers.h"

namespace vsksim::http {
namespace {

constexpr int kDefaultFaultStatus = 503;
constexpr const char* kDefaultGarbage = "garbage\r\n";

std::vector<Account> parseAccounts(const Json::Value& list) {
  if (!list.isArray()) throw std::runtime_error("redfish: accounts must be a list");
  std::vector<Account> out;
  for (const auto& a : list) {
    if (!a.isObject() || !a["user"].isString() || !a["password"].isString())
      throw std::runtime_error("redfish: an account needs user and password");
    out.push_back({a["user"].asString(), a["password"].asString()});
  }
  return out;
}

const char* authName(AuthPolicy p) {
  switch (p) {
    case AuthPolicy::None:
      return "none";
    case AuthPolicy::SecurityState:
      return "security_state";
    default:
      return "required";
  }
}

AuthPolicy parseAuth(const Json::Value& v) {
  std::string name = v.asString();
  if (name == "required") return AuthPolicy::Required;
  if (name == "none") return AuthPolicy::None;
  if (name == "security_state") return AuthPolicy::SecurityState;
  throw std::runtime_error("redfish: auth must be \"required\", \"none\" or \"security_state\"");
}

// The versions document and the service root answer anyone.
bool openToAll(const Request& rq) {
  std::string k = ResourceTree::key(rq.path);
  return rq.is("GET") && (k == "/redfish" || k == "/redfish/v1");
}

bool expanded(const Request& rq) {
  std::stringstream in(queryOf(rq.target));
  std::string part;
  // Each part must equal the option as a whole: "a=1&$expand=." counts, "$expand=*" does not.
  while (std::getline(in, part, '&'))
    if (part == "$expand=." || part == "%24expand=.") return true;
  return false;
}

}  // namespace

Reply jsonReply(int status, const Json::Value& doc) {
  static const Json::StreamWriterBuilder writer = [] {
    Json::StreamWriterBuilder w;
    // An empty indentation makes the writer put the document on one line.
    w["indentation"] = "";
    return w;
  }();
  return jsonReply(status, Json::writeString(writer, doc));
}

Reply jsonReply(int status, std::string text) {
  Reply r;
  r.status = status;
  r.set("Content-Type", "application/json");
  r.set("OData-Version", "4.0");
  r.body = std::move(text);
  return r;
}

bool bodyObject(const Request& rq, Json::Value& out) {
  // A PATCH with a blank body counts as {}, so it changes nothing and still gets the document
  // back. For other methods a blank body fails to parse.
  if (rq.is("PATCH") && rq.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    out = Json::Value(Json::objectValue);
    return true;
  }
  return parseObject(rq.body, out);
}

Reply errorReply(int status, const std::string& message) {
  Json::Value doc;
  doc["error"]["code"] = "Base.1.0.GeneralError";
  doc["error"]["message"] = message;
  return jsonReply(status, doc);
}

// Until setSecurityStateSource() is called the state reads as production, so securityState_ can be
// called from the start.
Service::Service() : securityState_([] { return kProductionState; }) {
  tree_.put("/redfish/v1/", Json::Value(Json::objectValue));
}

void Service::setFaultSource(FaultSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = std::move(source);
}

void Service::setSecurityStateSource(std::function<int()> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  securityState_ = std::move(source);
}

// Takes no lock: authorised() calls it while handle() holds mutex_, and locking a std::mutex twice
// in one thread is not allowed.
int Service::securityState() const { return securityState_(); }

std::string Service::handle(const std::string& requestText, const Context& ctx) {
  Request rq;
  std::string error;
  bool parsed = parseRequest(requestText, rq, error);
  // Held until the reply text is built, so requests are served one at a time. Fault sources,
  // routes and the security state source run under it and must not call back into the locking
  // methods.
  std::lock_guard<std::mutex> lock(mutex_);
  if (parsed && faults_) {
    // The text goes out raw, with no status line or headers. The timeline neither fires nor counts
    // this request, and the log shows it with status 0.
    if (auto g = faults_(fault::kGarbage, [](const Json::Value&) { return true; })) {
      log(rq, ctx, 0);
      return g->get("text", kDefaultGarbage).asString();
    }
  }
  // Comes before serving, so the reply already shows what has fallen due by the service's clock.
  timeline_.fireDue(tree_, clockUnlocked());
  Reply r = parsed ? serveSafely(rq, ctx) : errorReply(400, error);
  // Counted once the reply is built, so a change this GET sets off is seen from a later request
  // on.
  if (parsed && rq.is("GET") && r.status == 200) timeline_.countGet(tree_, rq.path);
  if (ctx.closeConnection) r.set("Connection", "close");
  // log() moves the strings out of rq, so nothing may read rq after this.
  log(rq, ctx, r.status);
  return r.text();
}

void Service::log(Request& rq, const Context& ctx, int status) {
  LoggedRequest e;
  e.source = ctx.source;
  e.method = std::move(rq.method);
  e.path = std::move(rq.target);
  e.headers = std::move(rq.headers);
  e.body = std::move(rq.body);
  e.status = status;
  log_.add(std::move(e));
}

// Seeds may hold documents of any shape; a request that trips over one
// gets a 500 rather than ending the simulator.
Reply Service::serveSafely(const Request& rq, const Context& ctx) {
  try {
    return serve(rq, ctx);
  } catch (const std::exception& e) {
    return errorReply(500, std::string("the service failed: ") + e.what());
  }
}

// Each step either answers or passes on with nullopt, so the order is the precedence. Faults and
// redirects apply before any check of the session, and sessionReply() comes ahead of authorised()
// so that what it answers does not need a session first. The tree is last and takes whatever is
// left.
Reply Service::serve(const Request& rq, const Context& ctx) {
  if (auto r = faultReply(rq)) return *r;
  if (auto r = redirectReply(rq)) return *r;
  if (auto r = sessionReply(rq, ctx)) return *r;
  if (!authorised(rq)) return errorReply(401, "no valid session");
  if (rq.is("GET") && ResourceTree::key(rq.path) == "/redfish") {
    Json::Value versions;
    versions["v1"] = "/redfish/v1/";
    return jsonReply(200, versions);
  }
  if (auto r = routeReply(rq)) return *r;
  if (auto r = providerReply(rq, ctx)) return *r;
  if (auto r = virtualMediaReply(rq)) return *r;
  if (auto r = dateTimeReply(rq)) return *r;
  if (auto r = pageReply(rq)) return *r;
  return treeReply(rq, ctx);
}

std::optional<Reply> Service::faultReply(const Request& rq) {
  if (!faults_) return std::nullopt;
  auto any = [](const Json::Value&) { return true; };
  // Done ahead of authorised(), so the very request that meets this fault already finds its token
  // gone.
  if (faults_(fault::kSessionExpiry, any)) sessions_.clear();
  // A status fault aimed at another path or method is not used up here.
  auto aimed = [&rq](const Json::Value& f) {
    std::string path = f.get("path", "").asString();
    std::string method = f.get("method", "").asString();
    // An empty path or method fits any request. A fault with path "/redfish/v1/Systems/1" and
    // method "get" hits GET /redfish/v1/systems/1/ but not a PATCH of it.
    return (path.empty() || targetMatches(path, rq.target)) && (method.empty() || equalsIgnoreCase(method, rq.method));
  };
  auto f = faults_(fault::kStatus, aimed);
  if (!f) return std::nullopt;
  Reply r = errorReply(f->get("status", kDefaultFaultStatus).asInt(), "injected fault");
  // Replaces only the text; the status and the JSON headers of the error reply stay.
  if ((*f)["body"].isString()) r.body = (*f)["body"].asString();
  return r;
}

std::optional<Reply> Service::redirectReply(const Request& rq) const {
  // Looked up by key, so case, a trailing slash and the query make no difference. The Location is
  // sent as configured, without the request's query.
  auto it = redirects_.find(ResourceTree::key(rq.path));
  if (it == redirects_.end()) return std::nullopt;
  // 308 tells the client to repeat the same method and body at the new place, so a redirected
  // PATCH stays a PATCH.
  Reply r = errorReply(308, "moved");
  r.set("Location", it->second);
  return r;
}

bool Service::authorised(const Request& rq) const {
  std::string token = rq.header(kTokenHeader);
  switch (auth_) {
    case AuthPolicy::None:
      return true;
    case AuthPolicy::Required:
      return sessions_.live(token);
    case AuthPolicy::SecurityState:
      // A token that is sent has to be live, even in a state that asks for none. Without one,
      // states up to kProductionState admit any request, and higher ones only a GET of the open
      // documents.
      if (!token.empty()) return sessions_.live(token);
      return securityState() <= kProductionState || openToAll(rq);
  }
  return false;
}

void Service::addRoute(const std::string& method, const std::string& pattern, Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Split once here. pathSegments() works on the key, so patterns match in any case and a query in
  // them is dropped.
  routes_.push_back({method, pathSegments(pattern), std::move(route)});
}

std::optional<Reply> Service::routeReply(const Request& rq) {
  if (routes_.empty()) return std::nullopt;
  std::vector<std::string> segments = pathSegments(rq.path);
  // Tried in the order they were added. A route that returns nothing leaves the request to the
  // next match, and in the end to the later steps of serve().
  for (const auto& r : routes_) {
    if (!r.method.empty() && !rq.is(r.method.c_str())) continue;
    if (!segmentsMatch(r.segments, segments)) continue;
    if (auto reply = r.route(rq, tree_)) return reply;
  }
  return std::nullopt;
}

Json::Value Service::shown(const std::string& path, const Json::Value& doc) const {
  Json::Value out = doc;
  if (!out.isObject()) return out;
  // Set on the way out, whatever the stored document says, as PUT and POST bodies have lost theirs
  // by the time they are stored. The id has the spelling the path was first stored under.
  out["@odata.id"] = tree_.canonical(path);
  return out;
}

Reply Service::treeReply(const Request& rq, const Context& ctx) {
  const std::string& path = rq.path;
  if (rq.is("GET")) return tree_.exists(path) ? documentReply(path, rq) : errorReply(404, "no resource at " + path);
  if (rq.is("DELETE")) {
    return tree_.remove(path) ? jsonReply(200, Json::Value(Json::objectValue))
                              : errorReply(404, "no resource at " + path);
  }
  Json::Value body;
  if (!bodyObject(rq, body)) return errorReply(400, "the body is no JSON object");
  // Stripped before storing, so a client cannot set a member count; the tree works that out
  // itself.
  body = withoutServerMembers(body);
  if (rq.is("PUT")) {
    tree_.put(path, body);
    return documentReply(path, rq);
  }
  if (rq.is("PATCH")) {
    return tree_.patch(path, body) ? documentReply(path, rq) : errorReply(404, "no resource at " + path);
  }
  if (rq.is("POST")) {
    if (!tree_.exists(path)) return errorReply(404, "no resource at " + path);
    if (!tree_.isCollection(path)) return errorReply(405, "no collection at " + path);
    auto created = tree_.create(path, body);
    // The path is known to be a collection and the body an object, so what remains is a member
    // path already in use, as when the body's "Id" repeats an existing one.
    if (!created) return errorReply(409, "the member exists");
    Reply r = documentReply(*created, rq);
    r.set("Location", absolute(ctx, *created));
    return r;
  }
  return errorReply(405, "method not served");
}

// The document as GET shows it: with its "@odata.id" (and its provider's
// "@odata.type"), and with "?$expand=." the members' documents in "Members".
Reply Service::documentReply(const std::string& path, const Request& rq) const {
  // The cache is keyed by path alone, so an expanded reply must not enter it or be served from it.
  // Replies to other methods are built afresh too.
  if (!rq.is("GET") || expanded(rq)) return jsonReply(200, view(path, rq));
  // A view also depends on the provider documents, through its "@odata.type", so any change of the
  // tree drops every cached text and not just that of the changed path.
  if (viewsVersion_ != tree_.version()) {
    views_.clear();
    viewsVersion_ = tree_.version();
  }
  std::string k = ResourceTree::key(path);
  auto it = views_.find(k);
  if (it == views_.end()) it = views_.emplace(k, jsonReply(200, view(path, rq)).body).first;
  return jsonReply(200, it->second);
}

Json::Value Service::view(const std::string& path, const Request& rq) const {
  const Json::Value* stored = tree_.peek(path);
  // With no document at the path the view starts from an empty object and still gets its id.
  Json::Value out = shown(path, stored ? *stored : Json::Value(Json::objectValue));
  std::string type = providers::typeOf(tree_, path);
  if (!type.empty() && out.isObject()) out["@odata.type"] = "#" + type;
  if (!out.isObject() || !rq.is("GET") || !expanded(rq)) return out;
  // Read through a const reference, because the non-const operator[] would add a null "Members" to
  // documents that have none.
  const Json::Value& members = static_cast<const Json::Value&>(out)["Members"];
  if (members.isArray()) {
    Json::Value full(Json::arrayValue);
    for (const auto& m : members) {
      const Json::Value* member = linkOf(m).empty() ? nullptr : tree_.peek(linkOf(m));
      // A member without a document stays as its link, so the list keeps its length and order.
      // Expansion goes one level deep.
      full.append(member ? shown(linkOf(m), *member) : m);
    }
    // Assigned after the loop, since `members` refers into the value replaced here.
    out["Members"] = full;
  }
  return out;
}

std::string Service::absolute(const Context& ctx, const std::string& path) const {
  return (ctx.origin.empty() ? "https://" + host_ : ctx.origin) + path;
}

// A member that is absent leaves its setting as it is, so a section may hold just what it wants to
// change.
void Service::loadSection(const Json::Value& v) {
  if (!v.isObject()) throw std::runtime_error("redfish: an object is expected");
  std::lock_guard<std::mutex> lock(mutex_);
  if (v.isMember("accounts")) accounts_ = parseAccounts(v["accounts"]);
  if (v.isMember("auth_required")) auth_ = v["auth_required"].asBool() ? AuthPolicy::Required : AuthPolicy::None;
  // Read after "auth_required", so it wins when a section has both.
  if (v.isMember("auth")) auth_ = parseAuth(v["auth"]);
  if (v.isMember("host")) host_ = v["host"].asString();
  if (v.isMember("redirects")) {
    if (!v["redirects"].isObject()) throw std::runtime_error("redfish: redirects must be path: Location");
    // The given redirects replace the whole set; addRedirect() is the way to add a single one.
    redirects_.clear();
    for (const auto& p : v["redirects"].getMemberNames())
      redirects_[ResourceTree::key(p)] = v["redirects"][p].asString();
  }
  if (v.isMember("request_log_size")) {
    // Zero is refused because a log of that size would drop each entry as it arrives.
    if (!v["request_log_size"].isUInt() || v["request_log_size"].asUInt() == 0)
      throw std::runtime_error("redfish: request_log_size must be a positive number");
    log_.setCapacity(v["request_log_size"].asUInt());
  }
  if (v.isMember("clock_offset_seconds")) {
    if (!v["clock_offset_seconds"].isInt64()) throw std::runtime_error("redfish: clock_offset_seconds is a number");
    clockOffset_ = static_cast<long>(v["clock_offset_seconds"].asInt64());
  }
  // Replaces the whole tree, including the root document the constructor stored, so a section with
  // resources has to bring its own root.
  if (v.isMember("resources")) tree_.load(v["resources"]);
}

Json::Value Service::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settingsUnlocked();
}

// Expects mutex_ to be held, which lets saveSection() take the settings and the documents under
// one lock, from the same moment. The names are those loadSection() reads.
Json::Value Service::settingsUnlocked() const {
  Json::Value v(Json::objectValue);
  v["accounts"] = Json::Value(Json::arrayValue);
  for (const auto& a : accounts_) {
    Json::Value j;
    j["user"] = a.user;
    j["password"] = a.password;
    v["accounts"].append(j);
  }
  v["auth"] = authName(auth_);
  v["host"] = host_;
  v["redirects"] = Json::Value(Json::objectValue);
  for (const auto& [k, loc] : redirects_) v["redirects"][k] = loc;
  v["request_log_size"] = static_cast<Json::UInt64>(log_.capacity());
  v["clock_offset_seconds"] = static_cast<Json::Int64>(clockOffset_);
  return v;
}

Json::Value Service::saveSection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value v = settingsUnlocked();
  v["resources"] = tree_.save();
  return v;
}

void Service::addRedirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  redirects_[ResourceTree::key(path)] = location;
}

void Service::clearRedirects() {
  std::lock_guard<std::mutex> lock(mutex_);
  redirects_.clear();
}

std::vector<SessionInfo> Service::sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.list();
}

void Service::endSessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.clear();
}

std::optional<Json::Value> Service::document(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.get(path);
}

void Service::setDocument(const std::string& path, const Json::Value& doc) {
  std::lock_guard<std::mutex> lock(mutex_);
  tree_.put(path, doc);
}

bool Service::patchDocument(const std::string& path, const Json::Value& changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.patch(path, changes);
}

bool Service::removeDocument(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.remove(path);
}

std::vector<std::string> Service::paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.paths();
}

Json::Value Service::requests(const RequestLog::Filter& filter, bool clear) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read and cleared under one lock, so no request can slip in between and be lost unread.
  Json::Value out = log_.read(filter);
  if (clear) log_.clear();
  return out;
}

uint64_t Service::addTimelineRule(const std::string& path, const Timeline::Trigger& when, const Json::Value& patch) {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeline_.add(tree_, path, when, patch, clockUnlocked());
}

Json::Value Service::timeline() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Rules fire otherwise only when a request comes in; doing it here as well makes the list agree
  // with the clock.
  timeline_.fireDue(tree_, clockUnlocked());
  return timeline_.list();
}

void Service::clearTimeline() {
  std::lock_guard<std::mutex> lock(mutex_);
  timeline_.clear();
}

long Service::clockOffset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A frozen reading falls behind the host's time: frozen at 1000 with the host at 1010, the
  // offset is -10, and a second later -11.
  return frozenAt_ ? static_cast<long>(*frozenAt_ - std::time(nullptr)) : clockOffset_;
}

void Service::setClockOffset(long seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  clockOffset_ = seconds;
  // The reading moves to the host's time plus the offset and stays frozen there.
  if (frozenAt_) frozenAt_ = std::time(nullptr) + seconds;
}

void Service::setClockTo(std::time_t reading) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frozenAt_)
    frozenAt_ = reading;
  else
    clockOffset_ = static_cast<long>(reading - std::time(nullptr));
}

// Moves whichever of the two sets the reading: the frozen time itself, or the offset of a running
// clock.
void Service::advanceClock(long seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frozenAt_)
    *frozenAt_ += seconds;
  else
    clockOffset_ += seconds;
}

void Service::freezeClock(bool frozen) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frozen && !frozenAt_) {
    frozenAt_ = clockUnlocked();
  } else if (!frozen && frozenAt_) {
    // The clock runs on from the frozen reading instead of jumping ahead: frozen at 1000 and
    // released with the host at 1300, the offset becomes -300. Freezing twice, or releasing a
    // running clock, changes nothing.
    clockOffset_ = static_cast<long>(*frozenAt_ - std::time(nullptr));
    frozenAt_.reset();
  }
}

bool Service::clockFrozen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frozenAt_.has_value();
}

std::time_t Service::clockNow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockUnlocked();
}

// The one place that derives the reading. Callers hold mutex_; while frozenAt_ is set,
// clockOffset_ plays no part.
std::time_t Service::clockUnlocked() const { return frozenAt_ ? *frozenAt_ : std::time(nullptr) + clockOffset_; }

}  // namespace vsksim::http
