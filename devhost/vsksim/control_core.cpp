// Control commands of the frame: configuration, faults, counters, state.
#include <stdexcept>

#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

// The "set" part is applied before the configuration is read, so the reply shows the values now in
// force. A std::invalid_argument from apply() becomes a ControlError, the type a handler throws
// for a request it refuses.
Json::Value configCommand(Server& server, const Json::Value& req) {
  if (req.isMember("set")) {
    try {
      server.config.apply(req["set"]);
    } catch (const std::invalid_argument& e) {
      throw ControlError(e.what());
    }
  }
  Json::Value out;
  out["config"] = server.config.toJson();
  return out;
}

Json::Value faultCommand(Server& server, const Json::Value& req) {
  try {
    // parse() checks the request without touching the table, so a malformed one throws before
    // anything is added. Each of the two calls takes the table's lock for itself. The reply then
    // lists the live faults, the new one among them.
    server.faults.add(server.faults.parse(req));
  } catch (const std::invalid_argument& e) {
    throw ControlError(e.what());
  }
  Json::Value out;
  out["faults"] = server.faults.toJson();
  return out;
}

Json::Value countersCommand(Server& server, const Json::Value& req) {
  Json::Value out;
  // The counters are read before the reset, so the reply carries the totals that the reset wipes.
  out["counters"] = server.counters.toJson();
  if (req.get("reset", false).asBool()) server.counters.reset();
  return out;
}

Json::Value saveStateCommand(Server& server, const Json::Value& req) {
  // A "path" in the request wins over the state file from the options.
  std::string path = req.get("path", server.options.state).asString();
  if (path.empty()) throw ControlError("no state file: give \"path\" or start with --state");
  try {
    server.sections.saveFile(path);
  } catch (const std::exception& e) {
    throw ControlError(e.what());
  }
  Json::Value out;
  out["path"] = path;
  return out;
}

}  // namespace

void registerControlCore(Server& server) {
  // The handlers and the section callbacks below keep this pointer and run long after this
  // function returns, so the server must outlive both tables.
  Server* s = &server;
  ControlCommands& c = server.control;
  c.add("ping", "answers when the simulator is up", [](const Json::Value&) { return Json::Value(); });
  c.add(
      "reset",
      "management-processor reset: health-log registrations and file handles, \"volatile\" BLOBs and Redfish sessions "
      "are gone, and open descriptors fail with EIO until reopened",
      [s](const Json::Value&) {
        s->resetManagementProcessor();
        return Json::Value();
      });
  // The lists are built when the command runs, so commands and faults that modules add after this
  // call show up too.
  c.add("help", "lists the commands and the faults", [s](const Json::Value&) {
    Json::Value out;
    out["commands"] = s->control.help();
    out["faults"] = s->faults.declared();
    return out;
  });
  c.add("config", "reads the configuration; \"set\": {...} changes it first",
        [s](const Json::Value& r) { return configCommand(*s, r); });
  c.add("fault", "adds a fault: name, [device], [errno], [count], [seconds], own settings",
        [s](const Json::Value& r) { return faultCommand(*s, r); });
  c.add("clear_faults", "drops the faults named \"name\", or all", [s](const Json::Value& r) {
    s->faults.clear(r.get("name", "").asString());
    return Json::Value();
  });
  c.add("faults", "lists the live faults", [s](const Json::Value&) {
    Json::Value out;
    out["faults"] = s->faults.toJson();
    return out;
  });
  c.add("counters", "reads the counters; \"reset\": true zeroes them afterwards",
        [s](const Json::Value& r) { return countersCommand(*s, r); });
  c.add("reset_counters", "zeroes the counters", [s](const Json::Value&) {
    s->counters.reset();
    return Json::Value();
  });
  c.add("held", "lists the devices that are open", [s](const Json::Value&) {
    Json::Value out;
    // Set to an array up front so that a reply with no open device holds an empty list and not
    // null.
    out["devices"] = Json::Value(Json::arrayValue);
    for (int d : s->heldDevices()) out["devices"].append(d);
    return out;
  });
  c.add("save_state", "writes the state file now (\"path\" or the --state file)",
        [s](const Json::Value& r) { return saveStateCommand(*s, r); });
  // The saved "config" section uses the same apply() and toJson() as the config command, so a
  // setting that both of them handle is covered by the state file as well. Here an exception from
  // apply() goes to the section code unchanged, not as a ControlError.
  server.sections.add(
      "config", [s](const Json::Value& v) { s->config.apply(v); }, [s] { return s->config.toJson(); });
}

}  // namespace vsksim
