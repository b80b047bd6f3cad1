// The Redfish service: control commands, faults and the "redfish" seed/state
// section. The BLOB store's Redfish sub-function hands it the request texts.
#include "module_redfish.h"

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include "blobstore.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

Json::Value sessionList(const http::Service& service) {
  Json::Value list(Json::arrayValue);
  for (const auto& s : service.sessions()) {
    Json::Value j;
    j["id"] = s.id;
    j["user"] = s.user;
    list.append(j);
  }
  return list;
}

// The module's own switch beside the service: "echo" answers every request
// with its own text (for tests of the BLOB transport, which need replies of
// exact sizes).
struct Module {
  http::Service service;
  std::atomic<bool> echo{false};

  void load(const Json::Value& v) {
    if (v.isObject() && v.isMember("echo")) echo = v["echo"].asBool();
    service.loadSection(v);
  }
  Json::Value save() const {
    Json::Value v = service.saveSection();
    v["echo"] = echo.load();
    return v;
  }
};

std::mutex g_modulesMutex;
std::map<const Server*, std::shared_ptr<Module>> g_modules;

Json::Value redfishCommand(Module& module, const Json::Value& rq) {
  if (rq.isMember("set")) {
    try {
      module.load(rq["set"]);
    } catch (const std::exception& e) {
      throw ControlError(e.what());
    }
  }
  if (rq.get("end_sessions", false).asBool()) module.service.endSessions();
  Json::Value out = module.service.settings();
  out["echo"] = module.echo.load();
  out["sessions"] = sessionList(module.service);
  return out;
}

Json::Value resourceCommand(http::Service& service, const Json::Value& rq) {
  Json::Value out;
  if (!rq.isMember("path")) {
    out["paths"] = Json::Value(Json::arrayValue);
    for (const auto& p : service.paths()) out["paths"].append(p);
    return out;
  }
  std::string path = rq["path"].asString();
  if (rq.isMember("set")) {
    if (!rq["set"].isObject()) throw ControlError("resource: \"set\" must be a JSON object");
    service.setDocument(path, rq["set"]);
  } else if (rq.get("delete", false).asBool()) {
    if (!service.removeDocument(path)) throw ControlError("resource: nothing at " + path);
    return out;
  }
  auto doc = service.document(path);
  if (!doc) throw ControlError("resource: nothing at " + path);
  out["document"] = *doc;
  return out;
}

Json::Value redirectCommand(http::Service& service, const Json::Value& rq) {
  if (rq.get("clear", false).asBool()) service.clearRedirects();
  if (rq.isMember("path")) {
    if (!rq["location"].isString()) throw ControlError("redirect: give \"path\" and \"location\"");
    service.addRedirect(rq["path"].asString(), rq["location"].asString());
  }
  Json::Value out;
  out["redirects"] = service.settings()["redirects"];
  return out;
}

}  // namespace

http::Service& redfishService(Server& server) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  auto it = g_modules.find(&server);
  if (it == g_modules.end()) throw std::logic_error("redfishService: the Redfish module is not registered");
  return it->second->service;
}

void registerRedfishModule(Server& server) {
  auto module = std::make_shared<Module>();
  {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    g_modules[&server] = module;
  }
  // Shares the module's lifetime.
  std::shared_ptr<http::Service> service(module, &module->service);
  Server* s = &server;
  // Faults of the HTTP service are server-wide: their "device" is not used.
  service->setFaultSource(
      [s](const std::string& name, const http::Service::FaultFilter& applies) -> std::optional<Json::Value> {
        Json::Value live = s->faults.toJson();
        for (const auto& f : live) {
          if (f["name"].asString() != name) continue;
          if (!applies(f) || !s->faults.take(name, f["device"].asInt())) return std::nullopt;
          s->counters.bump(std::string("redfish.") + name);
          return f;
        }
        return std::nullopt;
      });
  server.faults.declare(http::fault::kStatus,
                        "the next requests get \"status\" (default 503); optional \"path\", \"method\"");
  server.faults.declare(http::fault::kGarbage, "the next replies are \"text\" instead of HTTP");
  server.faults.declare(http::fault::kSessionExpiry, "every Redfish session ends before the next request");
  std::shared_ptr<http::Service> svc = service;
  server.addResetHook([module] { module->service.endSessions(); });
  server.control.add("redfish",
                     "Redfish settings and sessions (\"set\": {accounts: [{user, password}], auth_required, "
                     "host, redirects, resources, echo}; \"end_sessions\": true)",
                     [module](const Json::Value& rq) { return redfishCommand(*module, rq); });
  server.control.add("resource",
                     "a Redfish document: \"path\" reads, with \"set\": DOC replaces, with \"delete\": true "
                     "removes; no path lists the paths",
                     [svc](const Json::Value& rq) { return resourceCommand(*svc, rq); });
  server.control.add("redirect", "308 rules: \"path\" and \"location\" add one, \"clear\": true drops all",
                     [svc](const Json::Value& rq) { return redirectCommand(*svc, rq); });
  server.control.add("http", "runs the request \"text\" through the Redfish service; gives \"reply\"",
                     [svc](const Json::Value& rq) {
                       Json::Value out;
                       out["reply"] = svc->handle(rq.get("text", "").asString());
                       return out;
                     });
  setRedfishHandler(server, [module](Exchange& ex, const std::string& request) {
    return module->echo ? echoRedfishHandler(ex, request) : module->service.handle(request);
  });
  server.sections.add(
      "redfish", [module](const Json::Value& v) { module->load(v); }, [module] { return module->save(); });
}

}  // namespace vsksim
