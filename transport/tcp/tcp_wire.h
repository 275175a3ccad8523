// The bytes of the network link: the 6-byte block header, the handshake
// messages carried in data blocks, and the side channel's alive datagram.
// Multi-byte fields are big-endian except where a builder says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/byte_order.h"

namespace linkserv::tcp {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kBlockHeaderSize = 6;
inline constexpr uint8_t kBlockData = 1;
inline constexpr uint8_t kBlockCancel = 2;
inline constexpr uint8_t kBlockDisconnect = 4;
inline constexpr uint8_t kBlockAbort = 8;
inline constexpr uint8_t kBlockFlagControl = 0x20;
// The data bytes that travel in the same write as the header.
inline constexpr uint32_t kFirstWriteData = 1012;
// No handheld block comes near this; a larger announced length is refused
// before anything is allocated for it.
inline constexpr uint32_t kMaxBlockLength = 1u << 20;

struct BlockHeader {
  uint8_t kind = 0;  // low 4 bits the kind, plus flags
  uint8_t transId = 0;
  uint32_t length = 0;
};
void EncodeBlockHeader(const BlockHeader& header, uint8_t out[kBlockHeaderSize]);
BlockHeader DecodeBlockHeader(const uint8_t in[kBlockHeaderSize]);

inline constexpr uint8_t kNetWakeup = 0x10;
inline constexpr uint8_t kNetAbort = 0x11;
inline constexpr uint8_t kNetPreferences = 0x12;
inline constexpr uint8_t kNetComplete = 0x13;
inline constexpr uint8_t kNetReplyBit = 0x80;
inline constexpr uint8_t kWakeupTransId = 0xFF;
inline constexpr uint8_t kWakeupFlagCradle = 0x80;

inline constexpr uint16_t kNetErrorNone = 0;
inline constexpr uint16_t kNetErrorUnknownCommand = 2;
inline constexpr uint16_t kNetErrorBadArgument = 4;

inline constexpr size_t kHandshakeHeadSize = 8;
inline constexpr size_t kArgHeaderSize = 6;
inline constexpr uint16_t kArgId = 0x20;
inline constexpr uint32_t kWakeupArgSize = 8;
inline constexpr uint32_t kAbortArgSize = 6;
inline constexpr uint32_t kPreferencesArgSize = 36;
inline constexpr uint32_t kCompleteArgSize = 32;
inline constexpr size_t kSideAddressOffset = 16;
inline constexpr size_t kSidePortOffset = 20;

// A received handshake message; arg points into the block. A block cut short
// holds what it holds: its command, then perhaps its error, then no argument.
struct HandshakeView {
  uint8_t command = 0;
  uint8_t argCount = 0;
  bool hasError = false;  // the block reaches past the error field
  uint16_t error = 0;
  bool hasArg = false;  // argument 0x20 present and inside the block
  const uint8_t* arg = nullptr;
  uint32_t argLength = 0;
};
// False for an empty block, which has not even a command.
bool DecodeHandshake(const uint8_t* data, size_t length, HandshakeView* out);

// A whole message (head and one argument 0x20), ready to follow a block header.
Bytes EncodeHandshake(uint8_t command, uint16_t error, const Bytes& arg);
// A plain reply: the head alone, no arguments.
Bytes EncodePlainReply(uint8_t command, uint16_t error);

// Argument data of the messages; side addresses and ports in network order.
Bytes WakeupArg(uint32_t version, bool directCradle);
Bytes AbortArg();
Bytes PreferencesArg(uint32_t blockSize, uint16_t valueA, uint16_t valueB, uint32_t sideAddr,
                     uint16_t sidePort);
Bytes PreferencesReplyArg(uint32_t sideAddr, uint16_t sidePort);
Bytes CompleteArg(uint32_t blockSize, uint16_t valueA, uint16_t valueB);

inline constexpr size_t kAliveSize = 4;
void EncodeAlive(uint8_t out[kAliveSize]);
bool IsAliveDatagram(const uint8_t* data, size_t length);

}  // namespace linkserv::tcp
