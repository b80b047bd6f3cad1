// vsksim: serves the channel devices of a simulated management processor.
#include <sys/stat.h>

#include <cstdio>
#include <exception>

#include "fusefs.h"
#include "modules.h"
#include "server.h"

using namespace vsksim;

namespace {

// The seed comes first, so that the saved state is loaded on top of it. A state file that does not
// exist yet, as on a first run, is skipped; a named seed is always loaded.
void loadSeedAndState(Server& server) {
  if (!server.options.seed.empty()) server.sections.loadFile(server.options.seed);
  struct stat st {};
  if (!server.options.state.empty() && ::stat(server.options.state.c_str(), &st) == 0)
    server.sections.loadFile(server.options.state);
}

void saveState(Server& server) {
  if (server.options.state.empty()) return;
  try {
    server.sections.saveFile(server.options.state);
  } catch (const std::exception& e) {
    // A failed save is only reported; the exit status stays that of serving the devices.
    std::fprintf(stderr, "vsksim: %s\n", e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const HelpRequested&) {
    // Help that was asked for goes to stdout with status 0; a bad command line goes to stderr with
    // status 2.
    std::fputs(usage(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vsksim: %s\n%s", e.what(), usage());
    return 2;
  }
  Server server(options);
  registerModules(server);
  try {
    loadSeedAndState(server);
    server.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vsksim: %s\n", e.what());
    return 1;
  }
  ControlSocket control(server.control);
  int status = serveDevices(server, options.mount, options.poll, [&] {
    // Without a control path there is nothing to start, which counts as success.
    if (options.control.empty()) return true;
    try {
      control.start(options.control);
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vsksim: %s\n", e.what());
      return false;
    }
  });
  // Stopped before the state is saved, so that the save comes after the control socket's work.
  control.stop();
  saveState(server);
  return status;
}
