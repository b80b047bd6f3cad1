#include "modules.h"

namespace vsksim {

void registerModules(Server& server) {
  registerControlCore(server);
  registerBaseModule(server);
  // Channel security first: the outermost layer, so it wraps what the packet faults produce.
  registerSecurityModule(server);
  registerPacketFaults(server);
  registerHealthLogModule(server);
  registerCommandsModule(server);
  registerRepositoryModule(server);
  registerBlobStoreModule(server);
  registerRedfishModule(server);  // after the BLOB store: it serves its Redfish sub-function
}

}  // namespace vsksim
