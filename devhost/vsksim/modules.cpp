#include "modules.h"

namespace vsksim {

void registerModules(Server& server) {
  registerControlCore(server);
  registerBaseModule(server);
  registerRedfishModule(server);
  registerPacketFaults(server);
}

}  // namespace vsksim
