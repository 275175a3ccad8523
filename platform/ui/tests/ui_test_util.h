// A fixture for the user-interface tests: a loop of the test's own and a
// clean, silent headless front-end.
#pragma once

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"

namespace ui_test {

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
