// Base64 for byte payloads in control requests and replies (BLOBs, repository
// files). The simulator's own, on purpose not the client library's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsksim {

std::string base64Encode(const std::vector<uint8_t>& bytes);
// Standard alphabet, padding optional; nullopt for any other character.
std::optional<std::vector<uint8_t>> base64Decode(const std::string& text);

}  // namespace vsksim
