// Routes one request packet to the module that serves its service and
// command. Layers (channel security, later) sit between the wire and the
// handlers and may rewrite requests and replies.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "wire.h"

namespace vsksim {

class Server;
class ChannelSession;

class Exchange {
 public:
  Exchange(Server& server, ChannelSession& session, Packet request)
      : server(server), session(session), request(std::move(request)) {}

  void reply(Packet packet, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    replies.emplace_back(std::move(packet), delay);
  }
  // Error reply: command 0xFFFF and the code at offset 8.
  void errorReply(uint32_t code);

  Server& server;
  ChannelSession& session;
  Packet request;
  std::vector<std::pair<Packet, std::chrono::milliseconds>> replies;
};

using Handler = std::function<void(Exchange&)>;

class PacketLayer {
 public:
  virtual ~PacketLayer() = default;
  // Makes the plain request out of the wire request; false when the layer
  // dealt with the request itself (the handlers then do not see it).
  virtual bool inbound(Exchange&) { return true; }
  // Makes the wire form of one reply.
  virtual void outbound(Exchange&, Packet&) {}
};

class Dispatcher {
 public:
  void handle(uint8_t service, uint16_t command, Handler handler);
  void setFallback(Handler handler);                  // requests no module serves
  void addLayer(std::shared_ptr<PacketLayer> layer);  // outermost first
  void dispatch(Exchange& exchange) const;

 private:
  std::map<std::pair<uint8_t, uint16_t>, Handler> handlers_;
  Handler fallback_;
  std::vector<std::shared_ptr<PacketLayer>> layers_;
};

}  // namespace vsksim
