// Small helpers the command, repository and BLOB modules share: fixed text
// fields of a packet, byte payloads of control requests, faults with a
// condition on their settings, and the statuses with which requests are refused.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "wire.h"

namespace vsksim {

// Non-zero command statuses of refused requests (documented in the README).
namespace refusal {
constexpr uint32_t kBadRequest = 0x10;
constexpr uint32_t kExists = 0x11;
constexpr uint32_t kMissing = 0x12;
constexpr uint32_t kEtagMismatch = 0x13;
constexpr uint32_t kTooLarge = 0x14;
constexpr uint32_t kFinalized = 0x15;
constexpr uint32_t kBadOffset = 0x16;
constexpr uint32_t kUnknownFunction = 0x17;
}  // namespace refusal

// The NUL-terminated text in the WIDTH bytes at OFF (all WIDTH bytes without a NUL).
std::string textField(const Packet& p, size_t off, size_t width);
// TEXT cut to WIDTH - 1 bytes, zero-filled to WIDTH.
void putText(Packet& p, size_t off, size_t width, const std::string& text);
void putBytes(Packet& p, size_t off, const uint8_t* data, size_t size);

// The payload of a control request: "data" (base64), or "size" bytes of "fill"
// (default 0), or "pattern": "counter" (byte i = i mod 251). Throws ControlError.
std::vector<uint8_t> payloadOf(const Json::Value& request);

// Takes the fault that take() would take next, but only when PRED accepts its
// settings; otherwise leaves it alone. One live fault per name is the intended use.
std::optional<Fault> takeIf(FaultTable& faults, const std::string& name, int device,
                            const std::function<bool(const Json::Value&)>& pred);

}  // namespace vsksim
