// Packet-level faults: replies that arrive with a foreign sequence, cut short,
// claiming more than they carry, larger than asked for, garbled, late, or
// turned into an error reply. They act on plain packets: a wire layer added
// before this module (channel security) wraps what they produce.
#include <algorithm>
#include <memory>

#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

constexpr const char* kForeignSequence = "foreign_sequence";
constexpr const char* kRuntReply = "runt_reply";
constexpr const char* kIncompleteReply = "incomplete_reply";
constexpr const char* kOversizeReply = "oversize_reply";
constexpr const char* kErrorReply = "error_reply";
constexpr const char* kGarbleReply = "garble_reply";
constexpr const char* kDelayReply = "delay_reply";

constexpr uint16_t kForeignFlip = 0x8000;
constexpr uint8_t kGarbleMask = 0xA5;

int param(const Fault& f, const char* name, int fallback) { return f.params.get(name, fallback).asInt(); }

class PacketFaultLayer : public PacketLayer {
 public:
  explicit PacketFaultLayer(FaultTable& faults) : faults_(faults) {}

  // Foreign packets go ahead of the real reply.
  bool inbound(Exchange& ex) override {
    if (auto f = faults_.take(kForeignSequence, ex.session.device())) {
      int n = std::max(1, param(*f, "packets", 1));
      for (int i = 0; i < n; ++i) {
        Packet p = Packet::replyTo(ex.request, std::max<size_t>(ex.request.size(), kHeaderSize + 4));
        p.setSequence(static_cast<uint16_t>(ex.request.sequence() ^ kForeignFlip));
        ex.reply(std::move(p));
      }
    }
    return true;
  }

  void outbound(Exchange& ex, Packet& p) override {
    int device = ex.session.device();
    if (auto f = faults_.take(kErrorReply, device)) errorReply(*f, p);
    if (auto f = faults_.take(kRuntReply, device)) p.bytes().resize(std::min<size_t>(p.size(), param(*f, "bytes", 4)));
    if (auto f = faults_.take(kIncompleteReply, device))
      p.setU16(0, static_cast<uint16_t>(p.size() + param(*f, "missing", 8)));
    if (auto f = faults_.take(kOversizeReply, device)) oversize(*f, p);
    if (auto f = faults_.take(kGarbleReply, device)) garble(*f, p);
    if (auto f = faults_.take(kDelayReply, device)) delay(ex, p, param(*f, "ms", 1000));
  }

 private:
  // Same sequence and service; the code at 8 as far as LENGTH reaches.
  static void errorReply(const Fault& f, Packet& p) {
    size_t length = static_cast<size_t>(
        std::clamp(param(f, "length", 12), static_cast<int>(kHeaderSize), static_cast<int>(kMaxPacket)));
    Packet e(length);
    e.setSequence(p.sequence());
    e.setCommand(kErrorCommand);
    e.setService(p.service());
    e.setU32(8, f.params.get("code", kErrorAccessDenied).asUInt());
    p = std::move(e);
  }

  // Grows the reply to SIZE bytes; "size_field" alone sets just the header.
  static void oversize(const Fault& f, Packet& p) {
    size_t size = static_cast<size_t>(std::clamp(param(f, "size", static_cast<int>(kMaxPacket)),
                                                 static_cast<int>(p.size()), static_cast<int>(kMaxPacket)));
    p.bytes().resize(size, 0);
    p.setU16(0, static_cast<uint16_t>(param(f, "size_field", static_cast<int>(size))));
  }

  // Every byte flipped; "keep_sequence" leaves the reply matched to its request.
  static void garble(const Fault& f, Packet& p) {
    uint16_t sequence = p.sequence();
    for (auto& b : p.bytes()) b ^= kGarbleMask;
    if (f.params.get("keep_sequence", false).asBool()) p.setSequence(sequence);
  }

  // The session notifies a waiting poll when the packet is delivered.
  static void delay(Exchange& ex, const Packet& p, int ms) {
    for (auto& reply : ex.replies) {
      if (&reply.first == &p) reply.second = std::chrono::milliseconds(std::max(0, ms));
    }
  }

  FaultTable& faults_;
};

}  // namespace

void registerPacketFaults(Server& server) {
  FaultTable& f = server.faults;
  f.declare(kForeignSequence, "the next reply is preceded by \"packets\" (default 1) replies with a foreign sequence");
  f.declare(kRuntReply, "the next reply is cut to \"bytes\" (default 4) bytes");
  f.declare(kIncompleteReply, "the next reply's size field claims \"missing\" (default 8) bytes more than it carries");
  f.declare(kOversizeReply,
            "the next reply grows to \"size\" bytes (default 4096); \"size_field\" sets the header alone");
  f.declare(kErrorReply,
            "the next reply becomes an error reply: \"code\" (default 0xFFFF0004), \"length\" (default 12)");
  f.declare(kGarbleReply, "the next reply has every byte flipped; \"keep_sequence\": true leaves its sequence");
  f.declare(kDelayReply, "the next reply is delivered after \"ms\" (default 1000); a waiting poll is notified");
  server.dispatcher.addLayer(std::make_shared<PacketFaultLayer>(server.faults));
}

}  // namespace vsksim
