// Which front-end tandry takes: the switch, the display, and a graphical
// library that cannot serve leaving the headless one in place.
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/app/front_end_choice.h"
#include "platform/files/paths.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"

namespace {

using app::FrontEndChoice;

// Sets (or, with none, unsets) variables for the scope, then puts them back.
class Environment {
 public:
  // The old value is copied into a string before Put runs, because setenv may invalidate the
  // pointer getenv returned. A variable that did not exist is saved as nullopt, which keeps it
  // apart from one that was set but empty.
  explicit Environment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      Put(name, value);
    }
  }
  // Runs on every way out of the scope, including a failed assertion or a skip, so no changed
  // variable reaches the next test.
  ~Environment() {
    for (const auto& [name, value] : saved_) Put(name, value);
  }

 private:
  // An empty string is still set, not unset; the case with two empty display variables depends on
  // that difference.
  static void Put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(FrontEndChoice, TheSwitchWinsAndAutoLooksForADisplay) {
  struct Case {
    std::optional<std::string> choice, display, wayland;
    bool graphical;
  };
  // Without a choice, either display variable is enough, but an empty one counts as no display.
  // "headless" wins over two displays and "qt" needs none, while "gtk" falls back to auto and
  // finds no display.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, false},
      {std::nullopt, ":0", std::nullopt, true},
      {std::nullopt, std::nullopt, "wayland-0", true},
      {std::nullopt, "", "", false},
      {"headless", ":0", "wayland-0", false},
      {"qt", std::nullopt, std::nullopt, true},
      {"QT", ":0", std::nullopt, true},  // not a choice: auto
      {"gtk", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice.value_or("(unset)") + " " + c.display.value_or("(unset)"));
    // Built inside the loop body, so each case's variables are put back before the next case sets
    // its own.
    Environment env({{app::kFrontEndVariable, c.choice},
                     {"DISPLAY", c.display},
                     {"WAYLAND_DISPLAY", c.wayland}});
    EXPECT_EQ(app::WantsGraphical(app::ChoiceFromEnvironment()), c.graphical);
  }
}

TEST(FrontEndChoice, ALibraryThatCannotServeLeavesTheHeadlessOne) {
  std::string error;
  EXPECT_EQ(app::GraphicalFrontEnd::Load("/nonexistent", error), nullptr);
  EXPECT_NE(error.find(app::kQtFrontEndLibrary), std::string::npos) << error;

  const std::string folder = platform::PluginDir();
  // The check for a missing library above needs no built front-end, so it has already run when the
  // rest is skipped.
  if (!platform::FileExists(platform::JoinPath(folder, app::kQtFrontEndLibrary))) {
    GTEST_SKIP() << "the graphical front-end is not built";
  }
  // Qt would end the process on a display it cannot open: the library looks first.
  Environment env({{"DISPLAY", ":32767"},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"QT_QPA_PLATFORM", std::nullopt}});
  // Cleared so that the text compared below can only come from the second Load.
  error.clear();
  EXPECT_EQ(app::GraphicalFrontEnd::Load(folder, error), nullptr);
  EXPECT_EQ(error, "no display can be reached");
  // Compares addresses: the failed loads must leave the headless object itself in place.
  EXPECT_EQ(&platform::ui::CurrentFrontEnd(), &platform::ui::Headless());
}

}  // namespace
