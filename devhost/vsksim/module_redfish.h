// The Redfish service of a running simulator, for the modules that add its
// concrete resources (registered after module_redfish.cpp):
//     redfishService(server).addRoute("POST", "/redfish/v1/Managers/*/Actions/X", ...);
#pragma once
#include "http_service.h"

namespace vsksim {

class Server;

// Throws std::logic_error before registerRedfishModule has run.
http::Service& redfishService(Server& server);

}  // namespace vsksim
