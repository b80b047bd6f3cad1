// Packet basics every management processor answers: the ping, the status
// command and an error reply for whatever no module serves.
#include <cstdio>

#include "modules.h"
#include "server.h"

namespace vsksim {
namespace {

constexpr uint8_t kServiceCommands = 0;
constexpr uint16_t kPingCommand = 0x0FFF;
constexpr uint16_t kStatusCommand = 2;
constexpr size_t kStatusReplySize = 100;

// Status reply offsets.
constexpr size_t kStatusFirmwareMinor = 16;
constexpr size_t kStatusFirmwareMajor = 17;
constexpr size_t kStatusDateWord = 20;
constexpr size_t kStatusGenerationCode = 68;
constexpr size_t kStatusGenerationNumber = 71;
constexpr size_t kStatusSecurityState = 72;

// Generations 1 to 3 have codes 3 to 5; later ones code 7 with the number beside it.
constexpr int kLastPlainGeneration = 3;
constexpr int kPlainCodeOffset = 2;
constexpr int kNumberedGenerationCode = 7;

void ping(Exchange& ex) { ex.reply(ex.request); }

// Bits 1-5 day, 6-9 month, 10-15 year since 1990; 0 without a date.
uint16_t dateWord(const std::string& date) {
  int y = 0, m = 0, d = 0;
  if (date.empty() || std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return 0;
  return static_cast<uint16_t>((d << 1) | (m << 6) | ((y - 1990) << 10));
}

void status(Exchange& ex) {
  ConfigValues c = ex.server.config.get();
  Packet p = Packet::replyTo(ex.request, kStatusReplySize);
  p.setU32(8, 0);
  p.setU8(kStatusFirmwareMinor, static_cast<uint8_t>(c.firmwareMinor));
  p.setU8(kStatusFirmwareMajor, static_cast<uint8_t>(c.firmwareMajor));
  p.setU16(kStatusDateWord, dateWord(c.firmwareDate));
  bool numbered = c.generation > kLastPlainGeneration;
  int code = numbered ? kNumberedGenerationCode : c.generation + kPlainCodeOffset;
  int number = numbered ? c.generation : 0;
  if (c.generationCode >= 0) code = c.generationCode;
  if (c.generationNumber >= 0) number = c.generationNumber;
  p.setU8(kStatusGenerationCode, static_cast<uint8_t>(code));
  p.setU8(kStatusGenerationNumber, static_cast<uint8_t>(number));
  p.setU8(kStatusSecurityState, static_cast<uint8_t>(c.securityState));
  ex.reply(std::move(p));
}

void unknown(Exchange& ex) { ex.errorReply(kErrorUnknownCommand); }

}  // namespace

void registerBaseModule(Server& server) {
  server.dispatcher.handle(kServiceCommands, kPingCommand, ping);
  server.dispatcher.handle(kServiceCommands, kStatusCommand, status);
  server.dispatcher.setFallback(unknown);
}

}  // namespace vsksim
