#include "modules.h"

namespace vsksim {

void registerModules(Server& server) {
  registerControlCore(server);
  registerBaseModule(server);
  registerHealthLogModule(server);
}

}  // namespace vsksim
