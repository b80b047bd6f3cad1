// Each protocol module registers its handlers, control commands, faults and
// seed/state sections with the server. One line per module in modules.cpp.
#pragma once

namespace vsksim {

class Server;

void registerControlCore(Server& server);       // control_core.cpp
void registerBaseModule(Server& server);        // module_base.cpp: ping, status, unknown commands
void registerSecurityModule(Server& server);    // module_security.cpp: channel security and login
void registerPacketFaults(Server& server);      // module_packetfaults.cpp: reply faults on plain packets
void registerHealthLogModule(Server& server);   // module_healthlog.cpp: service 0x11
void registerCommandsModule(Server& server);    // module_commands.cpp: 0x50
void registerRepositoryModule(Server& server);  // module_repository.cpp: 0x129 file repository
void registerBlobStoreModule(Server& server);   // module_blobstore.cpp: 0x11C BLOB store, Redfish
void registerRedfishModule(Server& server);     // module_redfish.cpp: the HTTP service behind it

void registerModules(Server& server);

}  // namespace vsksim
