// The Redfish service: control commands, faults, the "redfish" seed/state
// section and the optional HTTP listener. The BLOB store's Redfish
// sub-function hands it the request texts of the channel.
#include "module_redfish.h"

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "blobstore.h"
#include "host_hook.h"
#include "http_listener.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

// These tags go into the context of each handled request, so that the "source" filter of the
// requests command can tell channel, control and HTTP traffic apart.
constexpr const char* kSourceChannel = "channel";
constexpr const char* kSourceControl = "control";
constexpr const char* kSourceHttp = "http";
constexpr const char* kVmediaHookDelay = "vmedia_hook_delay_ms";
// Ten minutes in milliseconds; the limit itself is still accepted.
constexpr int kMaxHookDelayMs = 600000;

// The module's own switch beside the service: "echo" answers every request
// with its own text (for tests of the BLOB transport, which need replies of
// exact sizes).
struct Module {
  http::Service service;
  // Atomic because load() may change it while the channel handler reads it, and neither side takes
  // a lock.
  std::atomic<bool> echo{false};
  // How long the host takes to notice a virtual-media change.
  std::atomic<int> vmediaHookDelayMs{0};
  // Declared after the service: its threads end before the service goes.
  std::unique_ptr<http::Listener> listener;
  // Null unless the server options name a hook. The media observer that dereferences it is
  // installed only together with it, in addVmediaHook.
  std::unique_ptr<HostHook> vmediaHook;

  // Applies a seed section or the "set" of the control command. A missing "echo" or delay key
  // leaves the current value alone, so a partial object changes just what it names. A delay of
  // 600000 is taken, 600001 or -1 throws.
  void load(const Json::Value& v) {
    if (v.isObject() && v.isMember("echo")) echo = v["echo"].asBool();
    if (v.isObject() && v.isMember(kVmediaHookDelay)) {
      const Json::Value& d = v[kVmediaHookDelay];
      // The type test has to come first, since asInt() throws an error of its own for text or for
      // a number outside the int range.
      if (!d.isInt() || d.asInt() < 0 || d.asInt() > kMaxHookDelayMs)
        throw std::runtime_error(std::string("redfish: ") + kVmediaHookDelay + " must be 0 to " +
                                 std::to_string(kMaxHookDelayMs));
      vmediaHookDelayMs = d.asInt();
    }
    // The service gets the whole section, including the two keys handled above, and also decides
    // what to do with a value that is not an object.
    service.loadSection(v);
  }
  // Starts from the service's section and adds the module's two keys to the same object, so that
  // load() can take the result back unchanged.
  Json::Value save() const {
    Json::Value v = service.saveSection();
    v["echo"] = echo.load();
    v[kVmediaHookDelay] = vmediaHookDelayMs.load();
    return v;
  }
};

// Guards the map only. The modules in it do their own locking or use atomics.
std::mutex g_modulesMutex;
// The server's address serves as a lookup key and is not dereferenced here. The shared pointer
// keeps the module alive beside the copies held by the handlers.
std::map<const Server*, std::shared_ptr<Module>> g_modules;

// The list is created as an array, so that no sessions gives an empty list and not null.
Json::Value sessionList(const http::Service& service) {
  Json::Value list(Json::arrayValue);
  for (const auto& s : service.sessions()) {
    Json::Value j;
    j["id"] = s.id;
    j["user"] = s.user;
    j["kind"] = http::SessionStore::kindName(s.kind);
    j["path"] = s.path;
    list.append(j);
  }
  return list;
}

// Works in a fixed order: new settings, then the end of sessions, then the report. The reply
// therefore shows the state after the command, and an empty command is a plain query.
Json::Value redfishCommand(Module& module, const Json::Value& rq) {
  if (rq.isMember("set")) {
    try {
      module.load(rq["set"]);
    } catch (const std::exception& e) {
      // Whatever load() throws becomes a ControlError with the same text, the error type that the
      // commands here use for bad input.
      throw ControlError(e.what());
    }
  }
  if (rq.get("end_sessions", false).asBool()) module.service.endSessions();
  Json::Value out = module.service.settings();
  out["echo"] = module.echo.load();
  out[kVmediaHookDelay] = module.vmediaHookDelayMs.load();
  out["sessions"] = sessionList(module.service);
  // The listener exists only when the options ask for HTTP; port 0 and an empty origin stand for
  // its absence.
  out["http_port"] = module.listener ? module.listener->port() : 0;
  out["http_origin"] = module.listener ? module.listener->origin() : "";
  return out;
}

// Picks one action by priority: "set" wins over "patch", and "patch" over "delete". With only a
// path the command just reads, and without a path it lists what there is.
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
    // Has no "nothing at" check of its own, unlike patch and delete; the read further down fails
    // if the path still has no document.
    service.setDocument(path, rq["set"]);
  } else if (rq.isMember("patch")) {
    if (!rq["patch"].isObject()) throw ControlError("resource: \"patch\" must be a JSON object");
    if (!service.patchDocument(path, rq["patch"])) throw ControlError("resource: nothing at " + path);
  } else if (rq.get("delete", false).asBool()) {
    if (!service.removeDocument(path)) throw ControlError("resource: nothing at " + path);
    // Returns early because the removed document could no longer be read back below.
    return out;
  }
  // Reads the document back from the service after the change, so a patch is answered with the
  // merged result and not with the patch.
  auto doc = service.document(path);
  if (!doc) throw ControlError("resource: nothing at " + path);
  out["document"] = *doc;
  return out;
}

Json::Value redirectCommand(http::Service& service, const Json::Value& rq) {
  // Clearing comes before adding, so one command with "clear", "path" and "location" replaces the
  // whole rule set by a single rule.
  if (rq.get("clear", false).asBool()) service.clearRedirects();
  if (rq.isMember("path")) {
    // Indexing the const object with a missing key gives null, so this one test catches both an
    // absent and a non-text "location".
    if (!rq["location"].isString()) throw ControlError("redirect: give \"path\" and \"location\"");
    service.addRedirect(rq["path"].asString(), rq["location"].asString());
  }
  Json::Value out;
  out["redirects"] = service.settings()["redirects"];
  return out;
}

Json::Value requestsCommand(http::Service& service, const Json::Value& rq) {
  // Text filters that are missing go in as empty strings, while "since" keeps the default of
  // Filter unless it is given.
  http::RequestLog::Filter f;
  f.source = rq.get("source", "").asString();
  f.method = rq.get("method", "").asString();
  f.path = rq.get("path", "").asString();
  if (rq.isMember("since")) {
    if (!rq["since"].isUInt64()) throw ControlError("requests: \"since\" is a sequence number");
    f.since = rq["since"].asUInt64();
  }
  // Reading and clearing go to the service as one call, so this function leaves no gap in which a
  // request could be logged and then dropped unseen.
  return service.requests(f, rq.get("clear", false).asBool());
}

std::time_t parseIsoTime(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  // strptime returns null on a mismatch and otherwise the first unread character. Testing for the
  // terminator also rejects trailing text, as in "2030-01-01T00:00:00Zx".
  if (!end || *end != '\0') throw ControlError("clock: \"set\" takes YYYY-MM-DDTHH:MM:SSZ, not " + text);
  // timegm reads the fields as UTC, which the "Z" demands; mktime would shift the result by the
  // host's time zone.
  return timegm(&tm);
}

// A freeze comes before the moves of the same command, so that "set" with
// "freeze" stops the clock at exactly that time; a thaw comes after them.
Json::Value clockCommand(http::Service& service, const Json::Value& rq) {
  // Checked before anything moves, so a malformed "freeze" leaves the clock untouched.
  if (rq.isMember("freeze") && !rq["freeze"].isBool()) throw ControlError("clock: \"freeze\" is true or false");
  const bool freeze = rq.get("freeze", false).asBool();
  if (freeze) service.freezeClock(true);
  // The moves run in the order set, offset, advance. With "freeze": true, "set" to 10:00:00 and
  // "advance_seconds" of 60, the clock ends up stopped at 10:01:00.
  if (rq.isMember("set")) service.setClockTo(parseIsoTime(rq["set"].asString()));
  if (rq.isMember("offset_seconds")) {
    if (!rq["offset_seconds"].isInt64()) throw ControlError("clock: \"offset_seconds\" is a number");
    service.setClockOffset(static_cast<long>(rq["offset_seconds"].asInt64()));
  }
  if (rq.isMember("advance_seconds")) {
    if (!rq["advance_seconds"].isInt64()) throw ControlError("clock: \"advance_seconds\" is a number");
    service.advanceClock(static_cast<long>(rq["advance_seconds"].asInt64()));
  }
  // The local flag is false for a missing key too, so the key is tested again; otherwise a plain
  // query would thaw a frozen clock.
  if (rq.isMember("freeze") && !freeze) service.freezeClock(false);
  Json::Value out;
  out["now"] = http::isoTime(service.clockNow());
  out["offset_seconds"] = static_cast<Json::Int64>(service.clockOffset());
  out["frozen"] = service.clockFrozen();
  return out;
}

// {"path", "after_gets": N | "after_seconds": T, "patch": DOC} adds a rule;
// "clear": true drops them all; either way the rules are listed.
Json::Value timelineCommand(http::Service& service, const Json::Value& rq) {
  // Runs before the new rule is added, so "clear" together with "path" leaves just that rule.
  if (rq.get("clear", false).asBool()) service.clearTimeline();
  Json::Value out;
  if (rq.isMember("path")) {
    bool byGets = rq.isMember("after_gets");
    // The two flags are equal when both keys are given and when neither is, so this single
    // comparison rejects both cases.
    if (byGets == rq.isMember("after_seconds"))
      throw ControlError("timeline: give one of \"after_gets\" and \"after_seconds\"");
    const Json::Value& count = rq[byGets ? "after_gets" : "after_seconds"];
    // Refuses negative numbers, fractions such as 1.5 and text, so the conversions below start
    // from a whole number.
    if (!count.isUInt64()) throw ControlError("timeline: the count is a whole number, 0 or more");
    if (!rq["patch"].isObject()) throw ControlError("timeline: \"patch\" must be a JSON object");
    http::Timeline::Trigger when;
    // A GET count is stored as it is, but seconds become an absolute time on the service's clock:
    // at clock time 1000, "after_seconds": 30 gives 1030. Advancing the clock can therefore bring
    // the rule due without waiting.
    if (byGets)
      when.afterGets = count.asUInt64();
    else
      when.at = service.clockNow() + static_cast<std::time_t>(count.asUInt64());
    try {
      out["id"] = static_cast<Json::UInt64>(service.addTimelineRule(rq["path"].asString(), when, rq["patch"]));
    } catch (const std::invalid_argument& e) {
      throw ControlError(e.what());
    }
  }
  out["rules"] = service.timeline();
  return out;
}

// Lets the HTTP service ask for faults by name without knowing the server. The callback holds a
// plain pointer, so the server must outlive every request the service handles.
void declareFaults(Server& server, http::Service& service) {
  Server* s = &server;
  // Faults of the HTTP service are server-wide: their "device" is not used.
  service.setFaultSource(
      [s](const std::string& name, const http::Service::FaultFilter& applies) -> std::optional<Json::Value> {
        // The service's filter decides whether a waiting fault fits the request at hand; no match
        // returns nullopt and nothing is counted.
        std::optional<Fault> f = s->faults.takeAccepted(name, applies);
        if (!f) return std::nullopt;
        s->counters.bump(std::string("redfish.") + name);
        Json::Value v = f->params;
        // Written after the parameters are copied, so the fault's real name replaces any parameter
        // called "name".
        v["name"] = f->name;
        return v;
      });
  server.faults.declare(http::fault::kStatus,
                        "the next requests get \"status\" (default 503), with the raw \"body\" if given; "
                        "optional \"path\" (with a query: that query only), \"method\"");
  server.faults.declare(http::fault::kGarbage, "the next replies are \"text\" instead of HTTP");
  server.faults.declare(http::fault::kSessionExpiry, "every Redfish session ends before the next request");
}

void addControlCommands(Server& server, const std::shared_ptr<Module>& module) {
  // An aliasing pointer: it points at the service but shares ownership of the whole Module, so
  // handlers that need only the service still keep everything around it alive.
  std::shared_ptr<http::Service> svc(module, &module->service);
  server.control.add("redfish",
                     "Redfish settings, sessions and the HTTP port (\"set\": {accounts: [{user, password}], auth: "
                     "required|none|security_state, host, redirects, resources, echo, request_log_size, "
                     "clock_offset_seconds, vmedia_hook_delay_ms}; \"end_sessions\": true)",
                     [module](const Json::Value& rq) { return redfishCommand(*module, rq); });
  server.control.add("resource",
                     "a Redfish document: \"path\" reads, with \"set\": DOC replaces, with \"patch\": DOC merges, "
                     "with \"delete\": true removes; no path lists the paths",
                     [svc](const Json::Value& rq) { return resourceCommand(*svc, rq); });
  server.control.add("redirect", "308 rules: \"path\" and \"location\" add one, \"clear\": true drops all",
                     [svc](const Json::Value& rq) { return redirectCommand(*svc, rq); });
  server.control.add("http",
                     "runs the request \"text\" through the Redfish service (source \"control\"); gives \"reply\"",
                     [svc](const Json::Value& rq) {
                       http::Context ctx;
                       ctx.source = kSourceControl;
                       Json::Value out;
                       // Takes the same path as channel and HTTP requests, but does not look at
                       // the echo switch, which affects the channel only.
                       out["reply"] = svc->handle(rq.get("text", "").asString(), ctx);
                       return out;
                     });
  server.control.add("requests",
                     "the Redfish request log, oldest first; filters \"source\", \"method\", \"path\", \"since\" "
                     "(a seq); \"clear\": true empties it after reading",
                     [svc](const Json::Value& rq) { return requestsCommand(*svc, rq); });
  server.control.add("timeline",
                     "timed changes: \"path\", \"after_gets\": N (GETs of it answered 200) or \"after_seconds\": "
                     "T (on the clock), \"patch\": DOC adds a rule that PATCHes the document once; \"clear\": true "
                     "drops all; gives \"rules\"",
                     [svc](const Json::Value& rq) { return timelineCommand(*svc, rq); });
  server.control.add("clock",
                     "the management processor's clock: \"set\": ISO time, \"offset_seconds\" or "
                     "\"advance_seconds\" move it, \"freeze\": true stops it (false lets it run on); gives \"now\", "
                     "\"offset_seconds\" and \"frozen\"",
                     [svc](const Json::Value& rq) { return clockCommand(*svc, rq); });
}

void addListener(Server& server, const std::shared_ptr<Module>& module) {
  if (server.options.http.empty()) return;
  // A plain pointer on purpose: the module owns the listener, which owns this callback, so a
  // shared pointer here would form a cycle and the module would never be freed.
  Module* m = module.get();
  module->listener = std::make_unique<http::Listener>([m](const std::string& request, const std::string& origin) {
    http::Context ctx;
    ctx.source = kSourceHttp;
    ctx.origin = origin;
    ctx.closeConnection = true;
    return m->service.handle(request, ctx);
  });
  std::string address = server.options.http;
  // Registration only builds the listener; the port is opened by the start hook. The address is
  // captured by value, so it does not depend on the options later.
  server.addStartHook([m, address] { m->listener->start(address); });
  server.addStopHook([m] { m->listener->stop(); });
}

// The host side of virtual media: "HOOK TYPES IMAGE", TYPES the device's
// media types joined by ",", IMAGE empty on eject.
void addVmediaHook(Server& server, const std::shared_ptr<Module>& module) {
  if (server.options.vmediaHook.empty()) return;
  module->vmediaHook = std::make_unique<HostHook>(server.options.vmediaHook);
  // Plain again to avoid a cycle, this time from the module through its service and the observer
  // back to the module.
  Module* m = module.get();
  module->service.setMediaObserver([m](const std::vector<std::string>& types, const std::string& image) {
    std::string joined;
    // The comma goes in front of each entry but the first, so "CD" and "DVD" give "CD,DVD" and no
    // entries give an empty string.
    for (const auto& t : types) joined += (joined.empty() ? "" : ",") + t;
    // The delay is read at each media change, so a new value set through the control socket
    // applies from the next change on.
    m->vmediaHook->post({joined, image}, m->vmediaHookDelayMs.load());
  });
  server.addStopHook([m] { m->vmediaHook->stop(); });
}

}  // namespace

http::Service& redfishService(Server& server) {
  // The lock covers the lookup only. The returned reference is used after it is released and stays
  // valid as long as the map or a handler holds the module.
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  auto it = g_modules.find(&server);
  if (it == g_modules.end()) throw std::logic_error("redfishService: the Redfish module is not registered");
  return it->second->service;
}

// Creates the module, makes it findable for redfishService(), then connects it to faults, resets,
// control commands, HTTP, virtual media, the channel and the seed section. The handlers share
// ownership of it.
void registerRedfishModule(Server& server) {
  auto module = std::make_shared<Module>();
  {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    // Assignment replaces an entry left under the same address, so a new Server that happens to
    // reuse the memory of an earlier one gets its own module.
    g_modules[&server] = module;
  }
  Server* s = &server;
  // Asked through a callback and not copied, so a later change of the configured security state is
  // seen by the service.
  module->service.setSecurityStateSource([s] { return s->config.get().securityState; });
  declareFaults(server, module->service);
  // A reset ends the sessions only; this hook leaves accounts, documents and settings as they are.
  server.addResetHook([module] { module->service.endSessions(); });
  addControlCommands(server, module);
  addListener(server, module);
  addVmediaHook(server, module);
  setRedfishHandler(server, [module](Exchange& ex, const std::string& request) {
    // Checked for each request, so echo can be switched while the simulator runs. An echoed
    // request does not reach the service.
    if (module->echo) return echoRedfishHandler(ex, request);
    http::Context ctx;
    ctx.source = kSourceChannel;
    return module->service.handle(request, ctx);
  });
  server.sections.add(
      "redfish", [module](const Json::Value& v) { module->load(v); }, [module] { return module->save(); });
}

}  // namespace vsksim
