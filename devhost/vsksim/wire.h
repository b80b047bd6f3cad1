// Wire format of a channel packet as the device carries it. Little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsksim {

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxPacket = 4096;
constexpr uint16_t kSizeMask = 0x3FFF;
constexpr uint16_t kErrorCommand = 0xFFFF;

// Error codes carried at offset 8 of an error reply.
constexpr uint32_t kErrorAccessDenied = 0xFFFF0004;
constexpr uint32_t kErrorUnknownCommand = 0xFFFF0002;
constexpr uint32_t kErrorBadLength = 0xFFFF0003;

class Packet {
 public:
  Packet() = default;
  explicit Packet(size_t size) : bytes_(size, 0) { setU16(0, static_cast<uint16_t>(size)); }
  Packet(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

  // A reply of SIZE bytes that echoes the request's sequence, command and service.
  static Packet replyTo(const Packet& request, size_t size) {
    Packet p(size);
    p.setSequence(request.sequence());
    p.setCommand(request.command());
    p.setService(request.service());
    return p;
  }

  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  uint16_t sizeField() const { return u16(0); }
  uint16_t sequence() const { return u16(2); }
  uint16_t command() const { return u16(4); }
  uint8_t service() const { return u8(6); }
  uint8_t flags() const { return u8(7); }
  void setSequence(uint16_t v) { setU16(2, v); }
  void setCommand(uint16_t v) { setU16(4, v); }
  void setService(uint8_t v) { setU8(6, v); }
  void setFlags(uint8_t v) { setU8(7, v); }

  // Out-of-range reads give 0 and writes are ignored, so a short packet never
  // takes the server down.
  uint8_t u8(size_t off) const { return off < bytes_.size() ? bytes_[off] : 0; }
  uint16_t u16(size_t off) const { return static_cast<uint16_t>(u8(off) | (u8(off + 1) << 8)); }
  uint32_t u32(size_t off) const {
    return static_cast<uint32_t>(u16(off)) | (static_cast<uint32_t>(u16(off + 2)) << 16);
  }
  void setU8(size_t off, uint8_t v) {
    if (off < bytes_.size()) bytes_[off] = v;
  }
  void setU16(size_t off, uint16_t v) {
    setU8(off, static_cast<uint8_t>(v));
    setU8(off + 1, static_cast<uint8_t>(v >> 8));
  }
  void setU32(size_t off, uint32_t v) {
    setU16(off, static_cast<uint16_t>(v));
    setU16(off + 2, static_cast<uint16_t>(v >> 16));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vsksim
