// The handheld's own encoders and decoders of the network link, written from
// the wire tables (never shared with the transport library under test).
#pragma once

#include <cstdint>
#include <optional>

#include "tests/handheld/command_handler.h"

namespace handheld::tcplink {

enum : uint8_t {
  kKindData = 0x01,
  kKindCancel = 0x02,
  kKindDisconnect = 0x04,
  kKindAbort = 0x08,
  kControl = 0x20,
};
enum : uint8_t {
  kWakeup = 0x10,
  kAbort = 0x11,
  kPreferences = 0x12,
  kComplete = 0x13,
  kReply = 0x80,
};

struct Header {
  uint8_t kind;
  uint8_t id;
  uint32_t length;
};
Bytes HeaderBytes(uint8_t kind, uint8_t id, uint32_t length);
Header ParseHeader(const uint8_t* six);

// A data block: header and data.
Bytes DataBlock(uint8_t id, const Bytes& data);
// A message of the handshake with one argument 0x20 (arg padded to even).
Bytes Message(uint8_t command, uint16_t error, const Bytes& arg);
Bytes PlainReply(uint8_t command, uint16_t error);

struct ParsedMessage {
  uint8_t command;
  uint16_t error;
  std::optional<Bytes> arg;  // argument 0x20
};
std::optional<ParsedMessage> ParseMessage(const Bytes& data);

// Argument data, the handheld's side; addresses and ports in network order.
Bytes WakeupArg(uint32_t version, bool cradle);
Bytes PreferencesReply(uint32_t sideAddrNet, uint16_t sidePortNet);

uint32_t Be32(const uint8_t* p);
Bytes Alive();

}  // namespace handheld::tcplink
