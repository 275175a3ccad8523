// The condreg tool run as a user would, against a home of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/tests/run_tool.h"
#include "tests/support/temp_home.h"

namespace {

// The tests compare the tool's effect with the stored keys themselves, so a mistake shared by the
// tool's writing and its listing would still be noticed.
const std::string kConduits = "Software\\Quorvane\\Ostra Desktop\\Conduits";
const std::string kCore = "Software\\Quorvane\\Ostra Desktop\\Core";

// Opens the file anew on each call, since the tool changes it from another process.
platform::SettingsStore Reread() {
  return platform::SettingsStore(platform::JoinPath(platform::ConfigDir(), "settings.ini"));
}

// CONDREG_TOOL is the path of the built program. The home also serves as the scratch folder, where
// each run overwrites the captured output of the one before. The tool inherits the test's
// environment.
testsupport::ToolRun Condreg(const testsupport::TempHome& home, std::vector<std::string> args) {
  return testsupport::RunTool(CONDREG_TOOL, args, home.path());
}

// The heading line of a listing, ten columns parted by tabs. It is printed ahead of the conduits.
const char* kHeader =
    "creator\tkind\tpriority\tfile\tname\ttitle\tdirectory\tsettings-key\tlocal-file\t"
    "remote-database\n";

// Follows two conduits from registration through listing to removal, one with every option given
// and one with few, and looks at the settings file along the way.
TEST(CondregTool, RegistersListsAndRemovesConduits) {
  testsupport::TempHome home;
  auto r = Condreg(home, {"register",
                          "todo",
                          "--file",
                          "taskcond.so",
                          "--priority",
                          "3",
                          "--title",
                          "To Do List",
                          "--directory",
                          "ToDo",
                          "--local-file",
                          "todo.dat",
                          "--remote-database",
                          "ToDoDB",
                          "--name",
                          "ToDo",
                          "--settings-key",
                          "Software\\Quorvane\\ToDo",
                          "--kind",
                          "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = Condreg(home, {"register", "memo", "--file", "memocond.so", "--priority", "0"});
  ASSERT_EQ(r.status, 0) << r.err;

  platform::SettingsStore file = Reread();
  EXPECT_EQ(file.GetText(kConduits + "\\746F646F", "Title"), "To Do List");
  EXPECT_EQ(file.GetNumber(kConduits + "\\746F646F", "Priority"), 3u);
  EXPECT_EQ(file.GetNumber(kConduits + "\\746F646F", "Kind"), 1u);

  r = Condreg(home, {"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Texts that were not given still take up their columns: the six tabs after "memocond.so" mark
  // six empty fields, which keeps every row at ten.
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "memo\t0\t0\tmemocond.so\t\t\t\t\t\t\n"
                       "todo\t1\t3\ttaskcond.so\tToDo\tTo Do List\tToDo\tSoftware\\Quorvane\\ToDo\t"
                       "todo.dat\tToDoDB\n");

  r = Condreg(home, {"remove", "todo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Reread().KeyExists(kConduits + "\\746F646F"));
  // Removing it twice is an error for the tool: status 1 and a message naming the command and the
  // creator.
  r = Condreg(home, {"remove", "todo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "condreg: remove todo: not registered\n");
  EXPECT_EQ(Condreg(home, {"list"}).out,
            std::string(kHeader) + "memo\t0\t0\tmemocond.so\t\t\t\t\t\t\n");
}

// With no value these commands print the setting, and with one they store it. Clearing the backup
// conduit takes an explicit --clear.
TEST(CondregTool, SetsShowsAndClearsTheBackupConduitAndTheHelpPath) {
  testsupport::TempHome home;
  // An unset backup conduit is a failure with a message, so a script can tell it from a printed
  // name.
  auto r = Condreg(home, {"backup"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "condreg: no backup conduit is set\n");
  ASSERT_EQ(Condreg(home, {"backup", "savecond.so"}).status, 0);
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), "savecond.so");
  r = Condreg(home, {"backup"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "savecond.so\n");
  ASSERT_EQ(Condreg(home, {"backup", "--clear"}).status, 0);
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), std::nullopt);

  ASSERT_EQ(Condreg(home, {"help-path", "/usr/share/tandry/Tandry.chm"}).status, 0);
  EXPECT_EQ(Condreg(home, {"help-path"}).out, "/usr/share/tandry/Tandry.chm\n");
  // The command line is well formed here and it is the value that gets refused, hence status 1 and
  // not 2.
  r = Condreg(home, {"help-path", "relative.chm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "condreg: set help path: a value is not acceptable\n");
}

// Separates two kinds of failure. Status 2 is for a command line the tool cannot accept, such as a
// missing value, a repeated option or a number out of range. Status 1 is for a value refused when
// the change is attempted, such as the five-character creator "memoo" or a file name with a path.
TEST(CondregTool, BadInputGivesUsageOrAReasonAndChangesNothing) {
  testsupport::TempHome home;
  struct Case {
    // The arguments after the program name; RunTool puts the program itself in front.
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  };
  for (const Case& c : {
           Case{{}, 2, "condreg: no command given"},
           Case{{"frobnicate"}, 2, "condreg: unknown command frobnicate"},
           Case{{"register"}, 2, "condreg: register needs a creator"},
           Case{{"register", "memo"}, 2, "condreg: register needs --file"},
           Case{{"register", "memo", "--file"}, 2, "condreg: --file needs a value"},
           Case{{"register", "memo", "--file", "a.so", "--colour", "red"},
                2,
                "condreg: unknown option --colour"},
           Case{{"register", "memo", "--file", "a.so", "--priority", "-1"},
                2,
                "condreg: the priority is 0 to 65535"},
           Case{{"register", "memo", "--file", "a.so", "--priority", "3x"},
                2,
                "condreg: the priority is 0 to 65535"},
           Case{{"register", "memo", "--file", "a.so", "--kind", "2"},
                2,
                "condreg: the kind is 0 or 1"},
           Case{{"register", "memo", "--file", "a.so", "--file", "b.so"},
                2,
                "condreg: --file given twice"},
           Case{{"register", "memoo", "--file", "a.so"},
                1,
                "condreg: register memoo: a value is not acceptable"},
           Case{{"register", "memo", "--file", "../a.so"},
                1,
                "condreg: register memo: a value is not acceptable"},
           Case{{"register", "memo", "--file", "a.so", "--directory", ".."},
                1,
                "condreg: register memo: a value is not acceptable"},
           Case{{"list", "extra"}, 2, "condreg: list takes no arguments"},
           Case{{"remove"}, 2, "condreg: remove needs one creator"},
           Case{{"backup", "a.so", "b.so"}, 2, "condreg: backup conduit takes one value"},
           Case{{"backup", "../a.so"}, 1, "condreg: set backup conduit: a value is not acceptable"},
       }) {
    auto r = Condreg(home, c.args);
    EXPECT_EQ(r.status, c.status) << c.firstLine;
    // Compares the first line of the error text alone, so whatever follows it does not matter.
    // Without a line break, find gives npos and the whole text is compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_EQ(r.out, "");
  }
  // All the cases ran against the same home, so one look at the end covers every one of them.
  EXPECT_FALSE(Reread().KeyExists(kConduits));
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), std::nullopt);
  // Help that was asked for is a success and goes to standard output, unlike the messages above.
  auto help = Condreg(home, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: condreg register")) << help.out;
}

}  // namespace
