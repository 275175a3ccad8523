// Decoding of everything a peer can send: block headers, handshake messages,
// alive datagrams and host-name datagrams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/vnrp_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace linkserv;
  if (size >= tcp::kBlockHeaderSize) {
    tcp::BlockHeader h = tcp::DecodeBlockHeader(data);
    uint8_t again[tcp::kBlockHeaderSize];
    tcp::EncodeBlockHeader(h, again);
    for (size_t i = 0; i < sizeof again; ++i) {
      if (again[i] != data[i]) abort();
    }
  }
  // A copy of exactly the input's size, so that any read past it is caught.
  std::vector<uint8_t> block(data, data + size);
  tcp::HandshakeView view;
  if (tcp::DecodeHandshake(block.data(), block.size(), &view) && view.hasArg) {
    const uint8_t* end = block.data() + block.size();
    if (view.arg < block.data() || view.arg > end || view.argLength > size_t(end - view.arg)) {
      abort();
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < view.argLength; ++i) sum = static_cast<uint8_t>(sum + view.arg[i]);
    if (sum == 0 && view.argLength == 1 && view.arg[0] != 0) abort();
  }
  tcp::IsAliveDatagram(block.data(), block.size());
  if (auto d = vnrp::Decode(block.data(), block.size())) {
    if (d->name.size() > vnrp::kMaxName) abort();
    vnrp::MakeAnswer(block.data(), block.size(), d->addressNet, std::nullopt);
  }
  return 0;
}
