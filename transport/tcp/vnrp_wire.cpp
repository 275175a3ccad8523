/*
 * Builds resolution queries, reads received datagrams and turns a query into its answer in place.
 * The asking side uses EncodeQuery and later Decode; the answering side uses Decode and then
 * MakeAnswer on the same bytes.
 */
#include "transport/tcp/vnrp_wire.h"

#include <algorithm>
#include <cstring>

namespace linkserv::vnrp {

std::vector<uint8_t> EncodeQuery(uint8_t sequence, uint32_t addressNet, uint32_t maskNet,
                                 std::string_view name) {
  name = name.substr(0, std::min(name.size(), kMaxName));
  // The buffer starts as zeros, which supplies the closing NUL: the name "PC1" gives 12 + 3 + 1 =
  // 16 bytes.
  std::vector<uint8_t> out(kHeadSize + name.size() + 1, 0);
  out[0] = kMagic >> 8;
  out[1] = kMagic & 0xFF;
  out[2] = kQuery;
  out[3] = sequence;
  std::memcpy(out.data() + 4, &addressNet, 4);
  std::memcpy(out.data() + 8, &maskNet, 4);
  std::memcpy(out.data() + kHeadSize, name.data(), name.size());
  return out;
}

std::optional<Datagram> Decode(const uint8_t* data, size_t length) {
  // The 13-byte minimum also keeps length - kHeadSize below from wrapping around.
  if (data == nullptr || length < kMinDatagram) return std::nullopt;
  if (data[0] != (kMagic >> 8) || data[1] != (kMagic & 0xFF)) return std::nullopt;
  Datagram d;
  d.type = data[2];
  d.sequence = data[3];
  std::memcpy(&d.addressNet, data + 4, 4);
  std::memcpy(&d.maskNet, data + 8, 4);
  const char* name = reinterpret_cast<const char*>(data + kHeadSize);
  size_t limit = std::min(length - kHeadSize, kMaxName);
  // The name may lack its NUL, so the search for it stops at the limit.
  d.name.assign(name, strnlen(name, limit));
  return d;
}

void MakeAnswer(uint8_t* data, size_t length, std::optional<uint32_t> addressNet,
                std::optional<uint32_t> maskNet) {
  if (length < kHeadSize) return;
  data[2] = kAnswer;
  if (addressNet) std::memcpy(data + 4, &*addressNet, 4);
  if (maskNet) std::memcpy(data + 8, &*maskNet, 4);
}

}  // namespace linkserv::vnrp
