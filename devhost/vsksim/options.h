#pragma once
#include <string>

namespace vsksim {

struct Options {
  std::string mount;
  int devices = 8;
  std::string control;
  std::string seed;
  std::string state;
  bool poll = true;
  int driverWaitMs = 2000;
  std::string http;        // "127.0.0.1:PORT" of the HTTP listener; empty: none
  std::string vmediaHook;  // run after a virtual-media image changes; empty: none
};

struct HelpRequested {};

// Throws HelpRequested for --help, std::invalid_argument with a message for the user.
Options parseOptions(int argc, char** argv);
const char* usage();

}  // namespace vsksim
