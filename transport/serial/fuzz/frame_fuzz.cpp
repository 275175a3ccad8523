// Feeds frames from the handheld's side into a cradle transport on a
// simulated clock. The input is a list of fragments that this file frames
// itself, with right (or deliberately wrong) header sums and CRCs, so that
// the fuzzer gets past the frame checks into the fragment code.
//
// Input: one mode byte, then records until the input ends:
//   kind     bits 0-1: 0 good frame, 1 wrong header sum, 2 wrong CRC, 3 raw bytes
//            bit 2: the data is a pattern rather than input bytes
//            bit 3: frame type 1 instead of 2
//   raw:     count, then count bytes as they stand
//   framed:  transaction id, fragment type, flags, size (2, big-endian),
//            data length (2, big-endian, at most 1100), then the data
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "transport/linkserv.h"
#include "transport/serial/tests/fake_port.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

using serialtest::Bytes;

// The handheld's wakeup (id 0x41, version 1.2, 57600) and its acknowledgement
// of the desktop's init record (id 2).
const Bytes kWakeup = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x0E, 0x41,
                       0xF1, 0x01, 0xC0, 0x00, 0x0A, 0x01, 0x00, 0x01, 0x02,
                       0x00, 0x00, 0x00, 0x00, 0xE1, 0x00, 0xCB, 0xC8};
const Bytes kInitAck = {0xBE, 0xEF, 0xED, 0x03, 0x03, 0x02, 0x00, 0x04,
                        0x02, 0xA8, 0x02, 0xC0, 0x00, 0x0A, 0xE4, 0x00};

constexpr size_t kMaxData = 1100;  // past the 1024 a fragment may carry

enum Mode { kReceiveBlock, kCommand, kReadFrames, kPollWakeup, kModes };

// CRC-16, polynomial 0x1021, most significant bit first, from 0, bit by bit.
uint16_t Crc(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Signature, destination 3, source 3, type, body length, id, header sum,
// body, CRC over header and body.
Bytes Frame(uint8_t frameType, uint8_t id, const Bytes& body, bool badSum, bool badCrc) {
  Bytes f = {0xBE,
             0xEF,
             0xED,
             3,
             3,
             frameType,
             static_cast<uint8_t>(body.size() >> 8),
             static_cast<uint8_t>(body.size()),
             id};
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(badSum ? static_cast<uint8_t>(sum ^ 0x5A) : sum);
  f.insert(f.end(), body.begin(), body.end());
  uint16_t crc = Crc(f);
  if (badCrc) crc ^= 0x0101;
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(static_cast<uint8_t>(crc));
  return f;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t Be16() {
    uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  Bytes Take(size_t n) {
    n = std::min(n, static_cast<size_t>(end_ - p_));
    Bytes b(p_, p_ + n);
    p_ += n;
    return b;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// What the handheld sends, from the records of the input.
Bytes Stream(Input& in) {
  Bytes out;
  while (!in.empty()) {
    uint8_t kind = in.Byte();
    if ((kind & 3) == 3) {
      Bytes raw = in.Take(in.Byte());
      out.insert(out.end(), raw.begin(), raw.end());
      continue;
    }
    uint8_t id = in.Byte();
    Bytes body = {in.Byte(), in.Byte()};  // fragment type, flags
    uint16_t size = in.Be16();
    body.push_back(static_cast<uint8_t>(size >> 8));
    body.push_back(static_cast<uint8_t>(size));
    size_t length = std::min<size_t>(in.Be16(), kMaxData);
    if (kind & 4) {
      for (size_t i = 0; i < length; ++i) body.push_back(static_cast<uint8_t>(i * 7 + id));
    } else {
      Bytes data = in.Take(length);
      body.insert(body.end(), data.begin(), data.end());
    }
    Bytes frame = Frame(kind & 8 ? 1 : 2, id, body, (kind & 3) == 1, (kind & 3) == 2);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

void PrivateHome() {
  std::string dir = std::filesystem::temp_directory_path() / "tandry-fuzz-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  setenv("TANDRY_HOME", dir.c_str(), 1);
  serial::SetThresholdsFilePath(dir + "/SerialSync.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (PrivateHome(), true);
  (void)once;
  if (size < 1) return 0;
  Input in(data, size);
  const int mode = in.Byte() % kModes;
  const Bytes stream = Stream(in);

  serialtest::FakeClock clock;
  serialtest::FakePort* port = nullptr;
  CTransportPAD pad(CTransportPAD::kDirect);
  pad.SetClock(&clock);
  pad.SetPortFactory([&](const std::string&) {
    auto p = std::make_unique<serialtest::FakePort>(&clock);
    port = p.get();
    return p;
  });
  if (pad.Reset() != 0 || pad.StartListen() != 0) std::abort();
  if (mode == kPollWakeup) {
    port->Send(stream);
    if (pad.PollConnection() == 0 && pad.wakeup().kind != CONNECT_WAKEUP) std::abort();
    return 0;
  }
  port->Send(kWakeup);
  if (pad.PollConnection() != 0) std::abort();
  port->Send(kInitAck);
  if (pad.EstablishConnection() != 0) std::abort();

  port->Send(stream);
  switch (mode) {
    case kReceiveBlock: {
      void* block = nullptr;
      uint32_t length = 0;
      uint16_t id = 0;
      int32_t r = pad.RecvDataBlock(&id, &block, &length);
      if (r == 0 && block == nullptr) std::abort();
      if (r != 0 && block != nullptr) std::abort();
      TransReturnRcvBuf(block);
      break;
    }
    case kCommand: {  // the request's acknowledgements and the reply come from the input
      uint8_t request[1500] = {};
      void* reply = nullptr;
      uint32_t length = 0;
      int32_t r = pad.SendCommand(request, sizeof request, &reply, &length);
      if (r != 0 && reply != nullptr) std::abort();
      TransReturnRcvBuf(reply);
      break;
    }
    default:
      while (pad.ReadFrame(2000) == 0) {
        if (pad.receivedBodyLength() > CTransportPAD::kMaxFrameBody) std::abort();
      }
      break;
  }
  return 0;
}
