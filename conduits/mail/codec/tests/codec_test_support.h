// Records and preferences written out by hand, and blocks that lend them to
// the codec in buffers of exactly their size.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "conduits/mail/codec/mail_codec.h"

namespace mailcodectest {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(static_cast<uint8_t>(v)));
  return out;
}

// A NUL-terminated text.
inline std::string Z(const std::string& text) {
  return text + std::string(1, '\0');
}

// The time of a local date and time.
inline int32_t LocalTime(int year, int month, int day, int hour, int minute) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return static_cast<int32_t>(mktime(&local));
}

// A record read from the handheld: the data in a buffer of its size alone.
struct ReadRecord {
  explicit ReadRecord(const std::string& data, uint8_t attributes = 0, uint32_t recordId = 0x11,
                      uint16_t category = 0)
      : bytes(data.begin(), data.end()) {
    block.recordId = recordId;
    block.attributes = attributes;
    block.category = category;
    block.buffer = bytes.empty() ? nullptr : bytes.data();
    block.bufferSize = static_cast<uint16_t>(bytes.size());
    block.dataSize = static_cast<uint32_t>(bytes.size());
  }
  std::vector<uint8_t> bytes;
  HandheldRecordBlock block{};
};

// A zeroed record buffer of the engine's size, with room beyond it that must
// stay untouched.
struct WriteRecord {
  explicit WriteRecord(size_t size = kMailRecordMaxBytes) : bytes(size + 64, 0xEE) {
    std::fill(bytes.begin(), bytes.begin() + size, 0);
    block.buffer = bytes.data();
    block.bufferSize = static_cast<uint16_t>(size);
    block.recordId = 0xDEAD;
    block.attributes = 0xFF;
    block.dataSize = 0xBEEF;
  }
  // Packed fields are copied out, never bound to a reference.
  uint32_t Size() const { return block.dataSize; }
  std::string Data() const { return std::string(bytes.begin(), bytes.begin() + block.dataSize); }
  bool TailUntouched() const {
    for (size_t i = block.bufferSize; i < bytes.size(); ++i) {
      if (bytes[i] != 0xEE) return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
  HandheldRecordBlock block{};
};

struct ReadPreference {
  explicit ReadPreference(const std::string& data) : bytes(data.begin(), data.end()) {
    block.buffer = bytes.empty() ? nullptr : bytes.data();
    block.bufferSize = static_cast<uint32_t>(bytes.size());
    block.bytesCopied = static_cast<uint16_t>(bytes.size());
    block.handheldSize = static_cast<uint16_t>(bytes.size());
  }
  std::vector<uint8_t> bytes;
  PreferenceBlock block{};
};

// "type:word" for each word in index order.
inline std::string Words(const CFilter& filter) {
  std::string out;
  for (int32_t i = 0; const CFilterType* w = filter.words.Lookup(i); ++i) {
    if (!out.empty()) out += ' ';
    out += std::to_string(w->type) + ":" + w->word;
  }
  return out;
}

}  // namespace mailcodectest
