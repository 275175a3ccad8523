// The command-line switches.
#include "manager/app/switches.h"

#include <gtest/gtest.h>

#include "manager/app/tests/app_test_support.h"
#include "suite/condreg/condreg.h"

namespace apptest {
namespace {

// Checks the switch parser by itself, then what the switches do to a started application. The
// first table compares eight letters per row, so a letter switched on by mistake fails as well as
// one missed. The second starts an application with each set of arguments and compares the
// registry flag and two of its properties.
TEST(Switches, LettersAfterALeadAnywhereInTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string on;  // every letter of "dDrRvVcC" not here is off
  } cases[] = {
      {{"-v"}, "v"},        {{"/D"}, "D"},  {{"x-r"}, "r"},
      {{"-d", "-r"}, "dr"}, {{"\\V"}, "V"}, {{"-c/R"}, ""},  // a '/' inside: a path, not searched
      {{"/home/dave"}, ""},                                  // a path's "/d" switches nothing
      {{"v", "d"}, ""},                                      // a letter without a lead
      {{"-dvc"}, "d"},                                       // one letter per lead
  };
  for (const Case& c : cases) {
    app::Switches s(c.args);
    for (char letter : std::string("dDrRvVcC"))
      EXPECT_EQ(s.Has(letter), c.on.find(letter) != std::string::npos)
          << "'" << letter << "' in " << testing::PrintToString(c.args);
  }
}

class SwitchEffects : public AppTest {
 protected:
  // Reloads first, so that the answer comes from the stored settings. An empty result means that
  // no flag was written, which differs from a stored 0.
  std::optional<uint32_t> RegistryFlag() {
    settings().Reload();
    return settings().GetNumber(std::string(platform::kSuiteKey) + "\\Core", "RegistrySwitch");
  }
};

TEST_F(SwitchEffects, DWinsOverRAndSetsTheRegistryFlag) {
  struct Case {
    std::vector<std::string> args;
    std::optional<uint32_t> flag;
    bool verbose, userNameOnly;
  } cases[] = {
      {{}, std::nullopt, false, false},     {{"/D"}, 1u, false, false},
      {{"x-r"}, 0u, false, false},          {{"-d", "-r"}, 1u, false, false},
      {{"-r", "-v", "-C"}, 0u, true, true}, {{"/home/dave"}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Rows share one settings store. Without this the last row, which expects no value, would find
    // the 0 left by the "-r" row before it.
    settings().DeleteValue(std::string(platform::kSuiteKey) + "\\Core", "RegistrySwitch");
    app::CTandryApp& app = MakeApp(c.args);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(RegistryFlag(), c.flag);
    EXPECT_EQ(app.verbose(), c.verbose);
    EXPECT_EQ(app.userNameOnly(), c.userNameOnly);
    app.ExitInstance();
  }
}

}  // namespace
}  // namespace apptest
