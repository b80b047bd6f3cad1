#include "modules.h"

namespace vsksim {

void registerModules(Server& server) {
  registerControlCore(server);
  registerBaseModule(server);
  registerRedfishModule(server);
  registerPacketFaults(server);
  registerCommandsModule(server);
  registerRepositoryModule(server);
  registerBlobStoreModule(server);
}

}  // namespace vsksim
