// Debug options read from the whole command line.
#include <gtest/gtest.h>

#include "synclib/core/debug_options.h"
#include "synclib/sync_api.h"

namespace dbrelay {
namespace {

TEST(SyncDebugOptions, EveryOptionAnywhereInTheCommandLine) {
  struct Case {
    const char* commandLine;
    uint32_t level;
  };
  const Case cases[] = {
      {"tandry", 0},
      {"", 0},
      {"tandry -l2 -t", 0x12},
      {"tandry -P", 0x18},
      {"tandry -v -L1 -q1 -e1", 0x65},
      {"tandry -L10", 0x01},     // a plain substring: -L10 holds -L1
      {"tandry -x-l2-T", 0x12},  // several in one argument
      {"tandry -L3 L1 l2 q1", 0},
      {"tandry x-L1", 0x01},                         // inside an argument
      {"/opt/my-viewer/tandry", 0x04},               // the program's path holds -v
      {"/usr/bin/tandry /home/jo/logs-L1/x", 0x01},  // an argument's path holds -L1
      {"tandry --log=/tmp/sync-p1 -Q1", 0x38},       // -p in a path, then -q1
      {"TANDRY -E1 -V -L2 -L1 -P -T -Q1", 0x7F},     // every row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DebugLevelFromCommandLine(c.commandLine), c.level) << c.commandLine;
  }
}

TEST(SyncDebugOptions, OwnCommandLineIsRead) {
  const std::string line = ProcessCommandLine();
  ASSERT_NE(line.find("dbrelay_test"), std::string::npos) << line;
  EXPECT_EQ(ProcessCmdLineParameters(), DebugLevelFromCommandLine(line));
}

}  // namespace
}  // namespace dbrelay
