#include "http_service.h"

#include <random>
#include <sstream>
#include <stdexcept>

namespace vsksim::http {
namespace {

constexpr const char* kSessionsPath = "/redfish/v1/SessionService/Sessions/";
constexpr const char* kTokenHeader = "X-Auth-Token";
constexpr int kDefaultFaultStatus = 503;
constexpr const char* kDefaultGarbage = "garbage\r\n";

std::vector<std::string> segmentsOf(const std::string& path) {
  std::vector<std::string> out;
  std::string k = ResourceTree::key(path);
  std::stringstream in(k);
  std::string seg;
  while (std::getline(in, seg, '/'))
    if (!seg.empty()) out.push_back(seg);
  return out;
}

std::string newToken() {
  static std::mt19937_64 engine{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t += hex[engine() % 16];
  return t;
}

bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errors);
}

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

}  // namespace

Reply jsonReply(int status, const Json::Value& doc) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  Reply r;
  r.status = status;
  r.set("Content-Type", "application/json");
  r.set("OData-Version", "4.0");
  r.body = Json::writeString(w, doc);
  return r;
}

Reply errorReply(int status, const std::string& message) {
  Json::Value doc;
  doc["error"]["code"] = "Base.1.0.GeneralError";
  doc["error"]["message"] = message;
  return jsonReply(status, doc);
}

Service::Service() {
  tree_.put("/redfish/v1/", Json::Value(Json::objectValue));
}

void Service::setFaultSource(FaultSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = std::move(source);
}

std::string Service::handle(const std::string& requestText) {
  Request rq;
  std::string error;
  if (!parseRequest(requestText, rq, error)) return errorReply(400, error).text();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (faults_) {
      if (auto g = faults_(fault::kGarbage, [](const Json::Value&) { return true; }))
        return g->get("text", kDefaultGarbage).asString();
    }
  }
  return handle(rq).text();
}

Reply Service::handle(const Request& rq) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto r = faultReply(rq)) return *r;
  if (auto r = redirectReply(rq)) return *r;
  if (auto r = sessionReply(rq)) return *r;
  if (!authorised(rq)) return errorReply(401, "no valid session");
  if (auto r = routeReply(rq)) return *r;
  return treeReply(rq);
}

std::optional<Reply> Service::faultReply(const Request& rq) {
  if (!faults_) return std::nullopt;
  auto any = [](const Json::Value&) { return true; };
  if (faults_(fault::kSessionExpiry, any)) sessions_.clear();
  // A status fault aimed at another path or method is not used up here.
  auto aimed = [&rq](const Json::Value& f) {
    std::string path = f.get("path", "").asString();
    std::string method = f.get("method", "").asString();
    return (path.empty() || ResourceTree::key(path) == ResourceTree::key(rq.path)) &&
           (method.empty() || equalsIgnoreCase(method, rq.method));
  };
  auto f = faults_(fault::kStatus, aimed);
  if (!f) return std::nullopt;
  return errorReply(f->get("status", kDefaultFaultStatus).asInt(), "injected fault");
}

std::optional<Reply> Service::redirectReply(const Request& rq) const {
  auto it = redirects_.find(ResourceTree::key(rq.path));
  if (it == redirects_.end()) return std::nullopt;
  Reply r = errorReply(308, "moved");
  r.set("Location", it->second);
  return r;
}

std::optional<Reply> Service::sessionReply(const Request& rq) {
  std::string k = ResourceTree::key(rq.path);
  std::string base = ResourceTree::key(kSessionsPath);
  if (k == base && equalsIgnoreCase(rq.method, "POST")) return login(rq);
  if (k != base && k.compare(0, base.size() + 1, base + "/") != 0) return std::nullopt;
  if (!authorised(rq)) return errorReply(401, "no valid session");
  std::string id = k == base ? "" : k.substr(base.size() + 1);
  if (id.find('/') != std::string::npos) return errorReply(404, "no such session resource");
  if (equalsIgnoreCase(rq.method, "GET")) return id.empty() ? sessionCollection() : sessionDocument(id);
  if (equalsIgnoreCase(rq.method, "DELETE") && !id.empty()) return logout(id);
  return errorReply(405, "not allowed on sessions");
}

bool Service::authorised(const Request& rq) const {
  if (!authRequired_) return true;
  std::string token = rq.header(kTokenHeader);
  if (token.empty()) return false;
  for (const auto& [id, s] : sessions_)
    if (s.token == token) return true;
  return false;
}

Reply Service::login(const Request& rq) {
  Json::Value body;
  if (!parseJson(rq.body, body) || !body.isObject() || !body["UserName"].isString() ||
      !body["Password"].isString())
    return errorReply(400, "a session needs UserName and Password");
  std::string user = body["UserName"].asString();
  std::string password = body["Password"].asString();
  bool known = false;
  for (const auto& a : accounts_) known = known || (a.user == user && a.password == password);
  if (!known) return errorReply(401, "login refused");
  SessionInfo s{std::to_string(nextSession_++), user, newToken()};
  sessions_[s.id] = s;
  Reply r = sessionDocument(s.id);
  r.status = 201;
  r.set(kTokenHeader, s.token);
  r.set("Location", absolute(std::string(kSessionsPath) + s.id + "/"));
  return r;
}

Reply Service::logout(const std::string& id) {
  if (!sessions_.erase(id)) return errorReply(404, "no such session");
  return jsonReply(200, Json::Value(Json::objectValue));
}

Reply Service::sessionDocument(const std::string& id) const {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return errorReply(404, "no such session");
  Json::Value doc;
  doc["@odata.id"] = std::string(kSessionsPath) + id + "/";
  doc["Id"] = id;
  doc["UserName"] = it->second.user;
  return jsonReply(200, doc);
}

Reply Service::sessionCollection() const {
  Json::Value doc;
  doc["@odata.id"] = kSessionsPath;
  doc["Members"] = Json::Value(Json::arrayValue);
  for (const auto& [id, s] : sessions_) {
    Json::Value m;
    m["@odata.id"] = std::string(kSessionsPath) + id + "/";
    doc["Members"].append(m);
  }
  doc["Members@odata.count"] = static_cast<Json::Int>(doc["Members"].size());
  return jsonReply(200, doc);
}

void Service::addRoute(const std::string& method, const std::string& pattern, Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_.push_back({method, segmentsOf(pattern), std::move(route)});
}

bool Service::matches(const RouteEntry& r, const Request& rq) {
  if (!r.method.empty() && !equalsIgnoreCase(r.method, rq.method)) return false;
  std::vector<std::string> s = segmentsOf(rq.path);
  if (s.size() != r.segments.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (r.segments[i] != "*" && r.segments[i] != s[i]) return false;
  return true;
}

std::optional<Reply> Service::routeReply(const Request& rq) {
  for (const auto& r : routes_) {
    if (!matches(r, rq)) continue;
    if (auto reply = r.route(rq, tree_)) return reply;
  }
  return std::nullopt;
}

Reply Service::writeReply(const std::string& path) {
  return jsonReply(200, tree_.get(path).value_or(Json::Value(Json::objectValue)));
}

Reply Service::treeReply(const Request& rq) {
  const std::string& path = rq.path;
  if (equalsIgnoreCase(rq.method, "GET")) {
    auto doc = tree_.get(path);
    return doc ? jsonReply(200, *doc) : errorReply(404, "no resource at " + path);
  }
  if (equalsIgnoreCase(rq.method, "DELETE")) {
    return tree_.remove(path) ? jsonReply(200, Json::Value(Json::objectValue))
                              : errorReply(404, "no resource at " + path);
  }
  Json::Value body;
  if (!parseJson(rq.body, body) || !body.isObject()) return errorReply(400, "the body is no JSON object");
  if (equalsIgnoreCase(rq.method, "PUT")) {
    tree_.put(path, body);
    return writeReply(path);
  }
  if (equalsIgnoreCase(rq.method, "PATCH")) {
    return tree_.patch(path, body) ? writeReply(path) : errorReply(404, "no resource at " + path);
  }
  if (equalsIgnoreCase(rq.method, "POST")) {
    if (!tree_.exists(path)) return errorReply(404, "no resource at " + path);
    if (!tree_.isCollection(path)) return errorReply(405, "no collection at " + path);
    auto created = tree_.create(path, body);
    if (!created) return errorReply(409, "the member exists");
    Reply r = writeReply(*created);
    r.set("Location", absolute(*created));
    return r;
  }
  return errorReply(405, "method not served");
}

std::string Service::absolute(const std::string& path) const { return "https://" + host_ + path; }

void Service::loadSection(const Json::Value& v) {
  if (!v.isObject()) throw std::runtime_error("redfish: an object is expected");
  std::lock_guard<std::mutex> lock(mutex_);
  if (v.isMember("accounts")) accounts_ = parseAccounts(v["accounts"]);
  if (v.isMember("auth_required")) authRequired_ = v["auth_required"].asBool();
  if (v.isMember("host")) host_ = v["host"].asString();
  if (v.isMember("redirects")) {
    if (!v["redirects"].isObject()) throw std::runtime_error("redfish: redirects must be path: Location");
    redirects_.clear();
    for (const auto& p : v["redirects"].getMemberNames())
      redirects_[ResourceTree::key(p)] = v["redirects"][p].asString();
  }
  if (v.isMember("resources")) tree_.load(v["resources"]);
}

Json::Value Service::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settingsUnlocked();
}

Json::Value Service::settingsUnlocked() const {
  Json::Value v(Json::objectValue);
  v["accounts"] = Json::Value(Json::arrayValue);
  for (const auto& a : accounts_) {
    Json::Value j;
    j["user"] = a.user;
    j["password"] = a.password;
    v["accounts"].append(j);
  }
  v["auth_required"] = authRequired_;
  v["host"] = host_;
  v["redirects"] = Json::Value(Json::objectValue);
  for (const auto& [k, loc] : redirects_) v["redirects"][k] = loc;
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
  std::vector<SessionInfo> out;
  for (const auto& [id, s] : sessions_) out.push_back(s);
  return out;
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

bool Service::removeDocument(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.remove(path);
}

std::vector<std::string> Service::paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tree_.paths();
}

}  // namespace vsksim::http
