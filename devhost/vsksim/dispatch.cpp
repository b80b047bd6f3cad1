/*
 * Passes a request inward through the layers, hands it to one handler, and sends the replies back
 * out through the same layers. The exchange carries both request and replies.
 */
#include "dispatch.h"

namespace vsksim {

void Exchange::errorReply(uint32_t code) {
  Packet p = Packet::replyTo(request, kHeaderSize + 4);
  p.setCommand(kErrorCommand);
  p.setU32(8, code);
  reply(std::move(p));
}

void Dispatcher::handle(uint8_t service, uint16_t command, Handler handler) {
  handlers_[{service, command}] = std::move(handler);
}

void Dispatcher::setFallback(Handler handler) { fallback_ = std::move(handler); }

void Dispatcher::addLayer(std::shared_ptr<PacketLayer> layer) { layers_.push_back(std::move(layer)); }

void Dispatcher::dispatch(Exchange& exchange) const {
  for (const auto& layer : layers_) {
    // Stopping here also skips outbound(), so a layer that answers by itself must leave its
    // replies in wire form.
    if (!layer->inbound(exchange)) return;
  }
  auto it = handlers_.find({exchange.request.service(), exchange.request.command()});
  if (it != handlers_.end()) {
    it->second(exchange);
  } else if (fallback_) {
    fallback_(exchange);
  }
  // Replies pass the layers in reverse, innermost first, undoing the order of the way in.
  for (auto& reply : exchange.replies) {
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) (*layer)->outbound(exchange, reply.first);
  }
}

}  // namespace vsksim
