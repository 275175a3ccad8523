// A loaded conduit plug-in whose dialogs a scripted user answers, for the
// plug-ins' own tests. The user is the front end for each test.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"

namespace testconduit {

template <class Plugin, class User = platform::ui::HeadlessFrontEnd>
class ScriptedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.loaded()) << dlerror();
    user.SetEcho(false);
    platform::ui::SetFrontEnd(&user);
  }
  void TearDown() override { platform::ui::SetFrontEnd(nullptr); }

  // Control id as the index'th dialog shown had it; null when it had none.
  const platform::ui::Control* Shown(size_t index, int id) const {
    for (const auto& control : user.record().at(index).controls) {
      if (control.id == id) return &control;
    }
    return nullptr;
  }

  User user;
  Plugin plugin;
};

}  // namespace testconduit
