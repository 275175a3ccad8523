// The instqueue tool run as a user would, against a home of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "suite/condreg/tests/run_tool.h"
#include "suite/instqueue/tests/queue_fixture.h"

namespace {

using testsupport::CoreDir;
using testsupport::FolderEntries;

// Every call is a run of its own against the same home, so what one run queued the next has to
// find on disk.
testsupport::ToolRun Instqueue(const testsupport::TempHome& home, std::vector<std::string> args) {
  return testsupport::RunTool(INSTQUEUE_TOOL, args, home.path());
}

// No account is added first, so the list of kinds has to work in a home without users. Each line
// is one kind with its fields parted by tabs, and the first field is the number that other
// commands accept in place of the name.
TEST(InstqueueTool, ListsTheKinds) {
  testsupport::TempHome home;
  auto r = Instqueue(home, {"kinds"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\tInstall\tInstall\tVorn Applications(*.vrc)|*.vrc|Vorn Databases (*.vdb)|*.vdb\t"
            "setupcond.so\n"
            "2\tService Templates\tServices\tService Templates (*.*)|*.*\tdialcond.so\n");
}

TEST(InstqueueTool, AddsListsAndRemovesQueuedFiles) {
  testsupport::TempHome home;
  testsupport::AddAccount("John Smith");
  std::string source = home.path() + "/game.vrc";
  ASSERT_TRUE(platform::WriteFileAtomic(source, "GAME"));

  auto r = Instqueue(home, {"add", "John Smith", "Install", source});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same source goes in twice, this time with the kind given by its number and the queued name
  // by --as, so both copies must stand side by side.
  r = Instqueue(home, {"add", "John Smith", "1", source, "--as", "copy.vrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lower-case name has to match "Service Templates". The file goes to that kind's folder and
  // must not show up under Install.
  r = Instqueue(home, {"add", "John Smith", "service templates", source, "--as", "isp.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // AddAccount was given no folder, so SmithJ is the one the user database chose for "John Smith".
  std::string folder = CoreDir() + "/SmithJ/Install";
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"copy.vrc", "game.vrc"}));
  std::string bytes;
  // Reading the copy back shows that the bytes were queued and not just the name.
  ASSERT_TRUE(platform::ReadFile(folder + "/copy.vrc", 100, bytes));
  EXPECT_EQ(bytes, "GAME");

  r = Instqueue(home, {"list", "John Smith", "Install"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "copy.vrc\ngame.vrc\n");
  EXPECT_EQ(Instqueue(home, {"list", "John Smith", "2"}).out, "isp.txt\n");
  EXPECT_EQ(Instqueue(home, {"folder", "John Smith", "Install"}).out, folder + "\n");

  r = Instqueue(home, {"remove", "John Smith", "Install", "game.vrc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"copy.vrc"}));
  // Removing the same name again is a well-formed request that fails, hence status 1 and a reason
  // on the error stream.
  r = Instqueue(home, {"remove", "John Smith", "Install", "game.vrc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "instqueue: remove game.vrc: not found\n");
}

TEST(InstqueueTool, BadInputGivesUsageOrAReasonAndChangesNothing) {
  testsupport::TempHome home;
  testsupport::AddAccount("Jane");
  std::string source = home.path() + "/a.vrc";
  ASSERT_TRUE(platform::WriteFileAtomic(source, "A"));
  // Status 2 marks a command line the tool cannot accept, such as an unknown command or kind;
  // status 1 marks a well-formed request that was refused or failed.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  };
  // The cases share one home, so the folder checks after the loop cover them all together.
  for (const Case& c : {
           Case{{}, 2, "instqueue: no command given"},
           Case{{"push"}, 2, "instqueue: unknown command push"},
           Case{{"kinds", "x"}, 2, "instqueue: kinds takes no arguments"},
           Case{{"add", "Jane"}, 2, "instqueue: add needs a user and a kind"},
           Case{{"add", "Jane", "Fonts", source}, 2, "instqueue: no install kind Fonts"},
           Case{{"add", "Jane", "Install"},
                2,
                "instqueue: add needs a user, a kind and a file, then perhaps --as NAME"},
           Case{{"add", "Jane", "Install", source, "--to", "b.vrc"},
                2,
                "instqueue: add needs a user, a kind and a file, then perhaps --as NAME"},
           Case{{"add", "Nobody", "Install", source},
                1,
                "instqueue: add " + source + ": no such user"},
           Case{{"add", "Jane", "Install", source, "--as", "../up.vrc"},
                1,
                "instqueue: add " + source +
                    ": refused: the name or a folder on the way would lead outside the queue"},
           Case{{"add", "Jane", "Install", home.path() + "/none.vrc"},
                1,
                "instqueue: add " + home.path() + "/none.vrc: not found"},
           Case{{"remove", "Jane", "Install", "/etc/passwd"},
                1,
                "instqueue: remove /etc/passwd: refused: the name or a folder on the way would "
                "lead outside the queue"},
           Case{{"remove", "Jane", "Install"},
                2,
                "instqueue: remove needs a user, a kind and a name"},
           Case{{"list", "Nobody", "Install"}, 1, "instqueue: list for Nobody: no such user"},
       }) {
    auto r = Instqueue(home, c.args);
    EXPECT_EQ(r.status, c.status) << c.firstLine;
    // Only the first line is compared, so more text may follow it. Without a newline, find gives
    // npos and substr keeps the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_EQ(r.out, "");
  }
  // From Jane's Install folder "../up.vrc" would land right here, so an add that escaped its queue
  // would show.
  EXPECT_EQ(FolderEntries(CoreDir() + "/Jane"), std::vector<std::string>{});
  // The source a.vrc must still be there, and nothing new may appear beside it.
  EXPECT_EQ(FolderEntries(home.path()),
            (std::vector<std::string>{"a.vrc", "data", "tool.err", "tool.out"}));
}

}  // namespace
