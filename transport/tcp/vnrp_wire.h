// The host-name resolution datagram on UDP: magic 0xFADE, type, sequence,
// address and mask (network order), then the NUL-terminated host name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkserv::vnrp {

inline constexpr uint16_t kMagic = 0xFADE;
inline constexpr uint8_t kQuery = 1;
inline constexpr uint8_t kAnswer = 2;
inline constexpr size_t kHeadSize = 12;
inline constexpr size_t kMinDatagram = kHeadSize + 1;
inline constexpr size_t kMaxDatagram = 268;  // at most this much of a datagram is read
inline constexpr size_t kMaxName = 255;

struct Datagram {
  uint8_t type = 0;
  uint8_t sequence = 0;
  uint32_t addressNet = 0;
  uint32_t maskNet = 0;
  std::string name;  // up to its NUL, else to the end of the datagram
};

// A query: 13 + name length bytes; the name is cut to 255 characters.
std::vector<uint8_t> EncodeQuery(uint8_t sequence, uint32_t addressNet, uint32_t maskNet,
                                 std::string_view name);
// Null when shorter than 13 bytes or without the magic.
std::optional<Datagram> Decode(const uint8_t* data, size_t length);
// Turns a received query (same length) into its answer.
void MakeAnswer(uint8_t* data, size_t length, std::optional<uint32_t> addressNet,
                std::optional<uint32_t> maskNet);

}  // namespace linkserv::vnrp
