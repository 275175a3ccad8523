// Collects the network code's log lines written while it lives, at debug
// level 3; each must be a plain line with flag 1.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/tdlog/tdlog.h"
#include "transport/linkserv.h"

namespace nettest {

class LogLines {
 public:
  LogLines() {
    SetDebugLevel(3);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) {
      EXPECT_EQ(line.activity, kLogPlain);
      EXPECT_EQ(line.flag, 1);
      lines.push_back(line.text);
    });
  }
  ~LogLines() {
    tdlog::SetCaptureHook({});
    SetDebugLevel(0);
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> lines;
};

}  // namespace nettest
