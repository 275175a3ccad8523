// The conduit's texts as a run writes them: the suite log's lines captured,
// and records built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "suite/tdlog/tdlog.h"

namespace netsettest {

using Bytes = std::vector<uint8_t>;

// Every line the suite log is given while it lives.
class CapturedLog {
 public:
  CapturedLog() {
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { lines.push_back(line); });
  }
  ~CapturedLog() { tdlog::SetCaptureHook({}); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // The lines under an item (four blanks), without the blanks.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const tdlog::Line& l : lines) {
      if (l.text.rfind("    ", 0) == 0) out.push_back(l.text.substr(4));
    }
    return out;
  }
  std::string Text() const {
    std::string out;
    for (const tdlog::Line& l : lines)
      out += "[" + std::to_string(l.activity) + "] " + l.text + "\n";
    return out;
  }
  bool Has(const std::string& text) const {
    for (const tdlog::Line& l : lines) {
      if (l.text == text) return true;
    }
    return false;
  }

  std::vector<tdlog::Line> lines;
};

// Bytes from pieces: numbers as single bytes, texts with their NUL.
class RecordBuilder {
 public:
  RecordBuilder& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  RecordBuilder& Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
  }
  RecordBuilder& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  Bytes Done() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace netsettest
