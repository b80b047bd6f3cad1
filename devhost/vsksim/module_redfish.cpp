// The Redfish service: control commands, faults and the "redfish" seed/state
// section. The BLOB store's Redfish sub-function hands it the request texts.
#include "module_redfish.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "blobstore.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

std::mutex g_servicesMutex;
std::map<const Server*, std::shared_ptr<http::Service>> g_services;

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

Json::Value redfishCommand(http::Service& service, const Json::Value& rq) {
  if (rq.isMember("set")) {
    try {
      service.loadSection(rq["set"]);
    } catch (const std::exception& e) {
      throw ControlError(e.what());
    }
  }
  if (rq.get("end_sessions", false).asBool()) service.endSessions();
  Json::Value out = service.settings();
  out["sessions"] = sessionList(service);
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
  std::lock_guard<std::mutex> lock(g_servicesMutex);
  auto it = g_services.find(&server);
  if (it == g_services.end()) throw std::logic_error("redfishService: the Redfish module is not registered");
  return *it->second;
}

void registerRedfishModule(Server& server) {
  auto service = std::make_shared<http::Service>();
  {
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    g_services[&server] = service;
  }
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
  server.control.add("redfish",
                     "Redfish settings and sessions (\"set\": {accounts: [{user, password}], auth_required, "
                     "host, redirects, resources}; \"end_sessions\": true)",
                     [svc](const Json::Value& rq) { return redfishCommand(*svc, rq); });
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
  setRedfishHandler(server, [svc](Exchange&, const std::string& request) { return svc->handle(request); });
  server.sections.add(
      "redfish", [svc](const Json::Value& v) { svc->loadSection(v); }, [svc] { return svc->saveSection(); });
}

}  // namespace vsksim
