// The setup tool run as the dialog and a user run it: what it writes into
// sync.ini, what it refuses, and how the dialog finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conduits/mail/dialog/mail_setup.h"
#include "platform/files/paths.h"
#include "platform/files/tests/child_processes.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace {

// "secret" as it is stored.
constexpr const char* kSecretStored =
    "#72#109#141#87#154#32#235#9#48#133#249#226#194#134#16#14#59#179#198#211#108#237#112#160#106"
    "#117#47#55#186#117#94#42";

// A file that cannot be opened reads as an empty string, so a missing sync.ini shows up as a
// failed comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// tool is started on it. Earlier content is replaced.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The status stays -1 unless the tool exits by itself, so a failed fork or a death by signal
// matches none of the expected codes 0, 1 and 2.
struct ToolRun {
  int status = -1;
  std::string err;
};

class QuillsetTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(user_); }

  // Runs the tool without a shell, input on its standard input.
  ToolRun Quillset(std::vector<std::string> args, const std::string& input = "") {
    // Input and error text pass through files, so neither process can block on a full pipe.
    const std::string in = home_.path() + "/in", err = home_.path() + "/err";
    WriteAll(in, input);
    std::vector<char*> argv{const_cast<char*>(QUILLSET_PATH)};
    // The pointers lead into args, the function's own copy, which outlives the execv call. execv
    // also needs the closing null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The child leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test program. Its codes 126 (no files) and 127 (no exec) differ from
    // those the tests expect of the tool.
    if (pid == 0) {
      const int inFd = open(in.c_str(), O_RDONLY);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int outFd = open("/dev/null", O_WRONLY);
      if (inFd < 0 || errFd < 0 || outFd < 0) _exit(126);
      dup2(inFd, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      execv(QUILLSET_PATH, argv.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    run.err = ReadAll(err);
    return run;
  }

  // Declared first because user_ and ini_ are built from its path, and members are initialised in
  // order of declaration.
  testsupport::TempHome home_;
  std::string user_ = home_.path() + "/users/Ann";
  std::string ini_ = user_ + "/sync.ini";
};

// Starts without a sync.ini. "Not Applicable" ends up as an empty Profile, options not given
// become empty keys, and the line end after the password is not stored.
TEST_F(QuillsetTest, WritesTheMailSection) {
  const ToolRun run =
      Quillset({"/C", user_, "--system", "Maildir", "--interface", "mapi32", "--user-account",
                "ann@example.com", "--profile", "Not Applicable", "--password-stdin"},
               "secret\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(ini_),
            "[Mail]\nSystem=Maildir\nInterface=mapi32\nProfile=\nUserAccount=ann@example.com\n"
            "PostOffice=\nGateway=\nPassword=" +
                std::string(kSecretStored) + "\n");
  struct stat st {};
  ASSERT_EQ(stat(ini_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The first run must keep the CRLF line ends, the foreign section and the unknown key, change no
// existing value, and append the absent keys at the end of [Mail]. It also shows that a lower-case
// /c and a trailing slash are accepted.
TEST_F(QuillsetTest, KeepsWhatItIsNotGiven) {
  WriteAll(ini_,
           "[Manager]\r\nPrimaryPC=1\r\n[Mail]\r\nSystem=Notes\r\nInterface=vim32\r\n"
           "UserAccount=ann\r\nPassword=" +
               std::string(kSecretStored) + "\r\nWarnedUnconfigured=1\r\n");
  ToolRun run = Quillset({"/c", user_ + "/", "--gateway", "SMTP Gate", "--post-office", "PO1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadAll(ini_),
            "[Manager]\r\nPrimaryPC=1\r\n[Mail]\r\nSystem=Notes\r\nInterface=vim32\r\n"
            "UserAccount=ann\r\nPassword=" +
                std::string(kSecretStored) +
                "\r\nWarnedUnconfigured=1\r\nProfile=\r\nPostOffice=PO1\r\nGateway=SMTP Gate\r\n");
  run = Quillset({"/C", user_, "--no-password", "--system", ""});
  ASSERT_EQ(run.status, 0) << run.err;
  // The line breaks on both sides of the search text prove that the key is still there with
  // nothing after the equals sign; a leftover "System=Notes" would not match.
  const std::string after = ReadAll(ini_);
  EXPECT_NE(after.find("\r\nSystem=\r\n"), std::string::npos);
  EXPECT_NE(after.find("\r\nPassword=\r\n"), std::string::npos);
}

TEST_F(QuillsetTest, RefusesBadArgumentsAndWritesNothing) {
  const std::string before = "[Mail]\nSystem=Maildir\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  // Status 2 goes with unusable arguments or input, status 1 with a well-formed call whose user
  // directory is absent or is a file. The value with a line break would otherwise smuggle a second
  // key into the section.
  const Case cases[] = {
      {{}, "", 2},
      {{"/C"}, "", 2},
      {{"/C", ""}, "", 2},
      {{"--system", "Maildir"}, "", 2},
      {{"/C", user_, "--colour", "red"}, "", 2},
      {{"/C", user_, "--system"}, "", 2},
      {{"/C", user_, "--system", std::string(256, 's')}, "", 2},
      {{"/C", user_, "--system", "a\nPassword=x"}, "", 2},
      {{"/C", user_, "--password-stdin"}, std::string(33, 'p') + "\n", 2},
      {{"/C", user_, "--password-stdin", "--no-password"}, "p\n", 2},
      {{"/C", home_.path() + "/users/Nobody", "--system", "Maildir"}, "", 1},
      {{"/C", ini_, "--system", "Maildir"}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    // Written afresh for each case, so that a case that did write could not spoil the next one.
    WriteAll(ini_, before);
    const ToolRun run = Quillset(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(ReadAll(ini_), before);
  }
  // 255 characters are fine, and so is a password of 32.
  const ToolRun run = Quillset({"/C", user_, "--system", std::string(255, 's'), "--password-stdin"},
                               std::string(32, 'p') + "\r\n");
  // The CRLF after the password does not count towards its length: 32 characters plus 2 would be
  // over the limit.
  EXPECT_EQ(run.status, 0) << run.err;
}

// A tool still running holds the lock; a second one leaves the file alone.
TEST_F(QuillsetTest, ASecondToolIsRefusedWhileOneRuns) {
  ASSERT_TRUE(platform::MakeDirs(platform::RuntimeDir()));
  WriteAll(ini_, "[Mail]\nSystem=Maildir\n");
  {
    // The lock lasts until the end of this block. The same arguments succeed after it, so the
    // refusal inside comes from the lock and not from the call.
    testsupport::LockHolder running(MailSetupLockPath());
    const ToolRun run = Quillset({"/C", user_, "--system", "Other"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quillset: Mail Setup is already open.\n");
    EXPECT_EQ(ReadAll(ini_), "[Mail]\nSystem=Maildir\n");
  }
  EXPECT_EQ(Quillset({"/C", user_, "--system", "Other"}).status, 0);
}

// Installed beside the manager program, the dialog's last look-up finds it.
TEST_F(QuillsetTest, TheDialogFindsItBesideTheManager) {
  // TandryPath names a program file in the tool's own directory, so the look-up has to go from
  // that file to its neighbour.
  const std::string bin = platform::DirName(QUILLSET_PATH);
  ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetText(
      std::string(platform::kSuiteKey) + "\\Core", "TandryPath", bin + "/tandry"));
  const std::string program = FindMailSetupProgram(user_);
  EXPECT_EQ(program, QUILLSET_PATH);
  // The test has not written a sync.ini, so the [Mail] section checked below comes from this run.
  EXPECT_EQ(RunMailSetupProgram(program, user_), 0);
  EXPECT_NE(ReadAll(ini_).find("[Mail]\n"), std::string::npos);
}

}  // namespace
