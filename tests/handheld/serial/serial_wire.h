// The handheld's own encoders and decoders of the serial link's frames,
// fragments and connect records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace handheld::serialwire {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kSig0 = 0xBE, kSig1 = 0xEF, kSig2 = 0xED;
inline constexpr size_t kMaxBody = 1028;
inline constexpr size_t kMaxData = 1024;

enum FragType : uint8_t { kData = 1, kAck = 2, kKeepAlive = 4, kAbort = 8, kRenegotiate = 0x10 };
enum FragFlag : uint8_t { kFirst = 0x80, kLast = 0x40, kNoMemory = 0x20 };
enum RecordKind : uint8_t { kWakeup = 1, kInit = 2, kConnectAbort = 3 };

// CRC-16 with polynomial 0x1021, most significant bit first, from 0.
uint16_t Crc(const uint8_t* data, size_t length);

struct Frame {
  uint8_t transId = 0;
  uint8_t type = 0;  // frame type; 2 = data
  Bytes body;
};

// A whole frame: signature, ids 3 and 3, type 2, length, id, header sum, body, CRC.
Bytes EncodeFrame(uint8_t transId, const Bytes& body);

struct Fragment {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint16_t size = 0;
  Bytes data;
};
Bytes EncodeFragment(const Fragment& f);
bool DecodeFragment(const Bytes& body, Fragment* out);  // false below 4 bytes

struct ConnectRecord {
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint8_t major = 0;
  uint8_t minor = 0;
  uint32_t speed = 0;
};
Bytes EncodeConnectRecord(const ConnectRecord& r);
bool DecodeConnectRecord(const Bytes& data, ConnectRecord* out);  // false unless 10 bytes

// Finds frames in a byte stream fed in pieces.
class FrameScanner {
 public:
  void Feed(const uint8_t* data, size_t length);
  bool Next(Frame* out);  // true for each good frame, in order
  int badFrames() const { return badFrames_; }

 private:
  Bytes buffer_;
  int badFrames_ = 0;
};

}  // namespace handheld::serialwire
