/*
 * Copies text and bytes into and out of fixed packet fields, and turns control requests into
 * payloads and conditional fault takes. The packet helpers clip their field to the packet's end
 * through within(), so a field partly or wholly outside is shortened or skipped without an error.
 * payloadOf() instead throws ControlError for a bad "data" or "size".
 */
#include "module_util.h"

#include <algorithm>
#include <cstring>

#include "b64.h"
#include "control.h"

namespace vsksim {
namespace {

constexpr int kCounterPatternModulus = 251;
constexpr int64_t kMaxPayload = 256LL * 1024 * 1024;

// Bytes of the packet from OFF, at most WIDTH; none past its end.
size_t within(const Packet& p, size_t off, size_t width) {
  // Comparing first keeps the unsigned subtraction from wrapping: in a 20-byte packet, offset 16
  // with width 8 gives 4, and offset 24 gives 0.
  return off < p.size() ? std::min(width, p.size() - off) : 0;
}

}  // namespace

std::string textField(const Packet& p, size_t off, size_t width) {
  size_t n = within(p, off, width);
  if (n == 0) return {};
  const char* text = reinterpret_cast<const char*>(p.data() + off);
  return std::string(text, strnlen(text, n));
}

void putText(Packet& p, size_t off, size_t width, const std::string& text) {
  size_t room = within(p, off, width);
  if (width == 0 || room == 0) return;
  // Width - 1 leaves room for the NUL: "abcdef" in a width of 4 becomes "abc" and one zero. When
  // the packet ends inside the field, room is the smaller limit and the text may fill it without a
  // NUL.
  size_t n = std::min({text.size(), width - 1, room});
  std::memcpy(p.data() + off, text.data(), n);
  std::memset(p.data() + off + n, 0, room - n);
}

void putBytes(Packet& p, size_t off, const uint8_t* data, size_t size) {
  size_t n = within(p, off, size);
  if (n > 0) std::memcpy(p.data() + off, data, n);
}

std::vector<uint8_t> payloadOf(const Json::Value& request) {
  // "data" wins: with it present, "size", "fill" and "pattern" are not looked at.
  if (request.isMember("data")) {
    auto bytes = base64Decode(request["data"].asString());
    if (!bytes) throw ControlError("\"data\" must be base64");
    return *bytes;
  }
  if (!request.isMember("size")) return {};
  if (!request["size"].isIntegral() || request["size"].asInt64() < 0 || request["size"].asInt64() > kMaxPayload)
    throw ControlError("\"size\" must be a byte count up to 256 MiB");
  std::vector<uint8_t> bytes(static_cast<size_t>(request["size"].asInt64()),
                             static_cast<uint8_t>(request.get("fill", 0).asUInt()));
  if (request.get("pattern", "").asString() == "counter") {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % kCounterPatternModulus);
  }
  return bytes;
}

std::optional<Fault> takeIf(FaultTable& faults, const std::string& name, int device,
                            const std::function<bool(const Json::Value&)>& pred) {
  for (const auto& f : faults.toJson()) {
    if (f["name"].asString() != name) continue;
    int d = f["device"].asInt();
    if (d != -1 && d != device) continue;
    // The first entry that fits name and device (-1 fits any device) decides alone. take() knows
    // nothing of pred, so searching on could end up taking the entry just refused.
    if (!pred(f)) return std::nullopt;
    return faults.take(name, device);
  }
  return std::nullopt;
}

}  // namespace vsksim
