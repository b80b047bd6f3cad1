// The legacy flash command's pass-text query (0x50). The information command
// 0x124 is the same request as the credentials check and is served by the
// security module, past its policy.
#include <memory>
#include <mutex>
#include <string>

#include "module_util.h"
#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

// Answers one legacy command with a fixed-size reply that carries a configurable text. A single
// CommandsModule, shared by the closures of the dispatcher, the control command and the settings
// section, keeps that text behind a mutex. Requests read it through passText(), while load()
// replaces it from either the control command or the section.
constexpr uint8_t kServiceCommands = 0;
constexpr uint16_t kLegacyFlashCommand = 0x50;
constexpr size_t kLegacyFlashReplySize = 189;
constexpr size_t kLegacyFlashFunction = 8;
constexpr uint32_t kPassTextQuery = 4;
constexpr size_t kPassTextOffset = 66;
// The text may use the rest of the reply, 189 - 66 = 123 bytes.
constexpr size_t kPassTextWidth = kLegacyFlashReplySize - kPassTextOffset;

class CommandsModule {
 public:
  void legacyFlash(Exchange& ex) {
    ex.server.counters.bump("commands.legacy_flash");
    Packet p = Packet::replyTo(ex.request, kLegacyFlashReplySize);
    // The request's function code and the reply's status both sit at offset 8. An unknown function
    // still gets a reply of the full 189 bytes.
    if (ex.request.u32(kLegacyFlashFunction) != kPassTextQuery) {
      p.setU32(8, refusal::kUnknownFunction);
    } else {
      p.setU32(8, 0);
      putText(p, kPassTextOffset, kPassTextWidth, passText());
    }
    ex.reply(std::move(p));
  }

  Json::Value section() const {
    Json::Value v(Json::objectValue);
    v["pass_text"] = passText();
    return v;
  }

  // Checks types before it takes the lock, so a rejected value leaves the old text in place. An
  // object without "pass_text" changes nothing.
  void load(const Json::Value& v) {
    if (!v.isObject()) throw std::runtime_error("commands: an object is expected");
    if (v.isMember("pass_text")) {
      if (!v["pass_text"].isString()) throw std::runtime_error("commands: pass_text must be a text");
      std::lock_guard<std::mutex> lock(mutex_);
      passText_ = v["pass_text"].asString();
    }
  }

 private:
  // Returns a copy made under the lock, so callers can use it after the lock is released.
  std::string passText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passText_;
  }

  mutable std::mutex mutex_;
  std::string passText_ = "vsksim pass 1";
};

}  // namespace

void registerCommandsModule(Server& server) {
  auto module = std::make_shared<CommandsModule>();
  server.dispatcher.handle(kServiceCommands, kLegacyFlashCommand, [module](Exchange& ex) { module->legacyFlash(ex); });
  server.control.add("commands", "the legacy flash pass text (\"set\": {\"pass_text\": TEXT})",
                     [module](const Json::Value& rq) {
                       if (rq.isMember("set")) {
                         try {
                           // load() throws plain runtime errors, which are turned into the control
                           // socket's own error type here. The settings section below calls load()
                           // without this step.
                           module->load(rq["set"]);
                         } catch (const std::exception& e) {
                           throw ControlError(e.what());
                         }
                       }
                       return module->section();
                     });
  server.sections.add(
      "commands", [module](const Json::Value& v) { module->load(v); }, [module] { return module->section(); });
}

}  // namespace vsksim
