/*
 * Builds and parses the serial link's layers: a connect record or other data travels in a
 * fragment, and a fragment is the body of a frame. The encoders are pure functions nested from the
 * inside out, while the decoders take the layers off in reverse and check sizes only. FrameScanner
 * alone keeps state: Feed() appends raw bytes, and Next() must then be called until it returns
 * false, since one piece can complete several frames.
 */
#include "tests/handheld/serial/serial_wire.h"

namespace handheld::serialwire {

uint16_t Crc(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

Bytes EncodeFrame(uint8_t transId, const Bytes& body) {
  Bytes f = {kSig0,
             kSig1,
             kSig2,
             3,
             3,
             2,
             static_cast<uint8_t>(body.size() >> 8),
             static_cast<uint8_t>(body.size() & 0xFF),
             transId};
  // The sum covers the nine bytes before it, modulo 256. For id 0x41 and a 14-byte body they add
  // up to 753, which is stored as 0xF1.
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(sum);
  f.insert(f.end(), body.begin(), body.end());
  // The CRC is taken after the header sum and body are appended, so it covers both.
  uint16_t crc = Crc(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(static_cast<uint8_t>(crc & 0xFF));
  return f;
}

Bytes EncodeFragment(const Fragment& f) {
  Bytes b = {f.type, f.flags, static_cast<uint8_t>(f.size >> 8),
             static_cast<uint8_t>(f.size & 0xFF)};
  b.insert(b.end(), f.data.begin(), f.data.end());
  return b;
}

bool DecodeFragment(const Bytes& body, Fragment* out) {
  if (body.size() < 4) return false;
  out->type = body[0];
  out->flags = body[1];
  out->size = static_cast<uint16_t>((body[2] << 8) | body[3]);
  out->data.assign(body.begin() + 4, body.end());
  return true;
}

Bytes EncodeConnectRecord(const ConnectRecord& r) {
  return {r.kind,
          r.flags,
          r.major,
          r.minor,
          0,
          0,
          static_cast<uint8_t>(r.speed >> 24),
          static_cast<uint8_t>(r.speed >> 16),
          static_cast<uint8_t>(r.speed >> 8),
          static_cast<uint8_t>(r.speed)};
}

bool DecodeConnectRecord(const Bytes& d, ConnectRecord* out) {
  if (d.size() != 10) return false;
  out->kind = d[0];
  out->flags = d[1];
  out->major = d[2];
  out->minor = d[3];
  out->speed = (static_cast<uint32_t>(d[6]) << 24) | (static_cast<uint32_t>(d[7]) << 16) |
               (static_cast<uint32_t>(d[8]) << 8) | d[9];
  return true;
}

void FrameScanner::Feed(const uint8_t* data, size_t length) {
  buffer_.insert(buffer_.end(), data, data + length);
}

bool FrameScanner::Next(Frame* out) {
  size_t at = 0;
  bool found = false;
  while (!found) {
    while (at + 3 <= buffer_.size() &&
           !(buffer_[at] == kSig0 && buffer_[at + 1] == kSig1 && buffer_[at + 2] == kSig2))
      ++at;
    // Nine header bytes and the sum must be present before the length can be believed; until then
    // the bytes stay buffered.
    if (at + 10 > buffer_.size()) break;
    const uint8_t* h = buffer_.data() + at;
    uint8_t sum = 0;
    for (int i = 0; i < 9; ++i) sum = static_cast<uint8_t>(sum + h[i]);
    size_t length = (static_cast<size_t>(h[6]) << 8) | h[7];
    if (sum != h[9] || length > kMaxBody) {
      if (sum != h[9]) ++badFrames_;
      // Skip one byte, not the announced length: that length may be damaged, and a good frame may
      // begin inside the rejected bytes.
      at += 1;
      continue;
    }
    if (at + 12 + length > buffer_.size()) break;
    uint16_t crc = static_cast<uint16_t>((h[10 + length] << 8) | h[11 + length]);
    if (Crc(h, 10 + length) != crc) {
      ++badFrames_;
      at += 1;
      continue;
    }
    out->transId = h[8];
    out->type = h[5];
    out->body.assign(h + 10, h + 10 + length);
    at += 12 + length;
    // A valid frame of another type is consumed and the search goes on, although out has been
    // overwritten by then.
    found = out->type == 2;
  }
  // Keep a possible start of a signature for the next piece.
  if (!found && at > buffer_.size()) at = buffer_.size();
  // Erasing rejected bytes here also keeps a bad frame from being counted again on the next call.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  return found;
}

}  // namespace handheld::serialwire
