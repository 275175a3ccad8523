// A fixture for the user-interface tests: a loop of the test's own and a
// clean, silent headless front-end.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"

namespace ui_test {

// Sends fd 2 to a file for its lifetime; text() reads what arrived.
class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    file_ = tmpfile();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    Restore();
    fclose(file_);
  }
  std::string text() {
    Restore();
    std::string out;
    rewind(file_);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SetFrontEnd(nullptr);
    headless().Clear();
    headless().SetEcho(false);
  }
  void TearDown() override {
    platform::ui::SetFrontEnd(nullptr);
    headless().Clear();
  }

  static platform::ui::HeadlessFrontEnd& headless() { return platform::ui::Headless(); }

  platform::MessageLoop loop;
};

}  // namespace ui_test
