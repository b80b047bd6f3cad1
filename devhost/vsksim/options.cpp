/*
 * Turns the command line into an Options value in one pass from left to right. Options with a
 * value fetch the next argument themselves, numbers go through parseInt() with a range, and the
 * first error ends parsing with an exception. Only --mount is required, and a repeated option
 * keeps its last value.
 */
#include "options.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "config.h"
#include "http_listener.h"

namespace vsksim {
namespace {

int parseInt(const std::string& option, const char* text, int lo, int hi) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // For "8x" end stops at the x, so trailing text is refused like an empty string. A number too
  // big for long is clamped by strtol and then fails the range check.
  if (*text == '\0' || *end != '\0' || v < lo || v > hi)
    throw std::invalid_argument(option + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

}  // namespace

const char* usage() {
  return "usage: vsksim --mount DIR [--devices N] [--control SOCKET] [--seed FILE] [--state FILE]\n"
         "              [--no-poll] [--driver-wait MS] [--http 127.0.0.1:PORT] [--vmedia-hook PROGRAM]\n";
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      // Moving i on makes the loop skip the value, so it is taken as it stands even when it begins
      // with dashes.
      return argv[++i];
    };
    if (a == "--help") throw HelpRequested();
    if (a == "--mount")
      o.mount = value();
    else if (a == "--devices")
      o.devices = parseInt(a, value(), 0, kMaxDevices);
    else if (a == "--control")
      o.control = value();
    else if (a == "--seed")
      o.seed = value();
    else if (a == "--state")
      o.state = value();
    else if (a == "--no-poll")
      o.poll = false;
    else if (a == "--driver-wait")
      o.driverWaitMs = parseInt(a, value(), 0, 600000);
    else if (a == "--http") {
      o.http = value();
      std::string host;
      int port = 0;
      http::parseLoopbackAddress(o.http, host, port);
    } else if (a == "--vmedia-hook")
      o.vmediaHook = value();
    else
      throw std::invalid_argument("unknown option " + a);
  }
  // Tested after the loop, so --help works without a mount.
  if (o.mount.empty()) throw std::invalid_argument("--mount DIR is required");
  return o;
}

}  // namespace vsksim
