// Debug options read from the process's argument list.
#include <gtest/gtest.h>

#include "synclib/core/debug_options.h"
#include "synclib/sync_api.h"

namespace dbrelay {
namespace {

TEST(SyncDebugOptions, OptionsGiveTheirBits) {
  struct Case {
    std::vector<std::string> arguments;
    uint32_t level;
  };
  const Case cases[] = {
      {{"tandry"}, 0},
      {{"tandry", "-l2", "-t"}, 0x12},
      {{"tandry", "-P"}, 0x18},
      {{"tandry", "-v", "-L1", "-q1", "-e1"}, 0x65},
      {{"tandry", "-L10"}, 0x01},     // a plain substring: -L10 holds -L1
      {{"tandry", "-x-l2-T"}, 0x12},  // several in one argument
      {{"tandry", "-L3", "L1", "x-L1"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebugLevelFromArguments(c.arguments), c.level) << c.arguments.back();
  }
}

// A path never reads as options: not as the program name, not as an argument.
TEST(SyncDebugOptions, PathsAreNotOptions) {
  EXPECT_EQ(DebugLevelFromArguments({"/opt/my-viewer-t/tandry"}), 0u);
  EXPECT_EQ(DebugLevelFromArguments({"tandry", "/home/a/sync-logs-p", "-l1"}), 0x01u);
  EXPECT_EQ(DebugLevelFromArguments({"tandry", "--log=/tmp/x-v"}), 0u);
}

TEST(SyncDebugOptions, OwnArgumentsAreRead) {
  const std::vector<std::string> arguments = ProcessArguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_NE(arguments[0].find("dbrelay_test"), std::string::npos);
  EXPECT_EQ(ProcessCmdLineParameters(), DebugLevelFromArguments(arguments));
}

}  // namespace
}  // namespace dbrelay
