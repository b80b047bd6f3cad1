#include "modules.h"

namespace vsksim {

void registerModules(Server& server) {
  registerControlCore(server);
  registerBaseModule(server);
  registerPacketFaults(server);
  registerCommandsModule(server);
  registerRepositoryModule(server);
  registerBlobStoreModule(server);
  registerRedfishModule(server);  // after the BLOB store: it serves its Redfish sub-function
}

}  // namespace vsksim
