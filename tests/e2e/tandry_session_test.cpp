// Whole Tandry operations of the real tandry program against the simulated
// handheld, over loopback TCP and over a pseudo terminal as its direct port:
// what the handheld holds afterwards, and what the manager left in its home.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager/startup/last_sync.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/e2e/accounts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/handheld/serial/serial_handheld.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

constexpr const char* kNewName = "Cole Brandt";
constexpr uint32_t kNewId = 0x5151;

class TandrySession : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::FillModel(model);
    ASSERT_EQ(platform::SettingsStore::ForCurrentUser().GetText(startup::ManagerKey(), "LastSync"),
              std::nullopt);
  }

  // An account for the handheld's user, written before tandry starts;
  // answers the account's folder.
  std::string AddAccount(const std::string& name, uint32_t id) { return e2e::AddAccount(name, id); }

  // One session of the handheld over TCP; false when it did not end in time.
  bool SyncOverTcp(handheld::Model& hh) {
    e2e::WatchedLayer watched(hh);
    handheld::TcpHandheldOptions options;
    options.ioTimeoutMs = e2e::kSessionSeconds * 1000;
    handheld::TcpHandheld link(watched.Handler(), options);
    if (!link.ConnectTo("127.0.0.1", e2e::kTandryTcpPort)) {
      ADD_FAILURE() << "no listener on " << e2e::kTandryTcpPort;
      return false;
    }
    link.Start();
    const bool ended = watched.WaitSyncEnded();
    if (!ended) link.Stop();
    tcpReport = link.Join();
    return ended;
  }

  // What every served session leaves behind.
  void ExpectServed(const std::string& accountFolder) {
    EXPECT_TRUE(model.syncEnded);
    EXPECT_EQ(model.endStatus, 0);
    EXPECT_FALSE(model.log.empty());
    // The manager's own lines of the session reach the handheld's log.
    EXPECT_NE(model.log.find("---Identifying handheld user---"), std::string::npos) << model.log;
    EXPECT_NE(model.lastSyncPcId, 0u);
    EXPECT_NE(model.lastSync.year, 0);
    const std::string log = platform::JoinPath(accountFolder, "Tandry.Log");
    EXPECT_TRUE(e2e::WaitUntil([&] { return platform::FileExists(log); }, 10)) << log;
    EXPECT_TRUE(e2e::WaitUntil(
        [] {
          platform::SettingsStore::ForCurrentUser().Reload();  // tandry wrote it
          return startup::GetLastSyncText() != "<none>";
        },
        10));
  }

  std::string Diagnose() { return "tandry said:\n" + tandry.Stderr(); }

  // Started, answering, and without a box: a transport that did not open (a
  // port that another program holds) shows one.
  void StartTandry(const std::vector<std::string>& script = {}) {
    ASSERT_TRUE(tandry.Start(script, {"-v"}));
    ASSERT_TRUE(tandry.WaitReady()) << Diagnose();
    ASSERT_EQ(tandry.Stderr().find("ui: box"), std::string::npos) << Diagnose();
  }

  testsupport::TempHome home;
  handheld::Model model;
  handheld::TcpHandheldReport tcpReport;
  e2e::TandryProcess tandry;  // last: stopped before the rest goes
};

TEST_F(TandrySession, KnownUserOverTcp) {
  const std::string folder = AddAccount(model.userName, model.userId);
  ASSERT_TRUE(e2e::UseNetworkOnly());
  ASSERT_NO_FATAL_FAILURE(StartTandry());

  ASSERT_TRUE(SyncOverTcp(model)) << tcpReport.end << "\n" << Diagnose();
  EXPECT_EQ(tcpReport.end, "desktop closed");
  ExpectServed(folder);
  EXPECT_NE(model.log.find("   User match exists."), std::string::npos) << model.log;
  EXPECT_TRUE(tandry.Running()) << Diagnose();
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0));
}

TEST_F(TandrySession, KnownUserOverAPseudoTerminal) {
  handheld::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const std::string folder = AddAccount(model.userName, model.userId);
  ASSERT_TRUE(e2e::UseDirectPortOnly(pty.slavePath()));
  ASSERT_NO_FATAL_FAILURE(StartTandry());

  e2e::WatchedLayer watched(model);
  handheld::SerialHandheld link(watched.Handler());
  link.Open(pty.master());
  link.Start();
  const bool ended = watched.WaitSyncEnded();
  // The desktop hangs up after the end of sync; the log comes after that.
  if (ended) {
    e2e::WaitUntil([&] { return platform::FileExists(folder + "/Tandry.Log"); }, 10);
  }
  link.Stop();
  link.Join();
  ASSERT_TRUE(ended) << Diagnose();
  ExpectServed(folder);
  EXPECT_EQ(pty.LineSpeed(), 9600u);  // back at the wakeup speed
  EXPECT_TRUE(tandry.Running()) << Diagnose();
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0));
}

TEST_F(TandrySession, NewUserGetsAnAccountWhenTheUserAgrees) {
  AddAccount("Ann Other", 0x0777);  // someone else's
  model.userName = kNewName;
  model.userId = kNewId;
  model.password.clear();  // no password prompt comes before the account
  ASSERT_TRUE(e2e::UseNetworkOnly());
  ASSERT_NO_FATAL_FAILURE(StartTandry({"# the create-account prompt", "press 1"}));

  ASSERT_TRUE(SyncOverTcp(model)) << tcpReport.end << "\n" << Diagnose();
  EXPECT_EQ(model.endStatus, 0);
  EXPECT_EQ(model.userId, kNewId);
  EXPECT_EQ(model.userName, kNewName);
  EXPECT_NE(tandry.Stderr().find("ui: dialog 159 "), std::string::npos) << Diagnose();
  EXPECT_NE(tandry.Stderr().find("(press 1 by script)"), std::string::npos) << Diagnose();

  std::string folder;
  EXPECT_TRUE(e2e::WaitUntil(
      [&] {
        CUserMgr users;
        CUser* account = nullptr;
        if (users.Load(platform::DataDir()) != kUserMgrOk) return false;
        users.FindById(kNewId, account);
        if (account == nullptr) return false;
        folder = platform::JoinPath(platform::DataDir(), account->GetDirectory());
        return account->GetName() == kNewName;
      },
      10));
  CUserMgr users;
  ASSERT_EQ(users.Load(platform::DataDir()), kUserMgrOk);
  CUser* other = nullptr;
  users.FindById(0x0777, other);
  EXPECT_NE(other, nullptr);  // kept
  ASSERT_FALSE(folder.empty());
  ExpectServed(folder);
}

TEST_F(TandrySession, IncompatibleHandheldIsRefused) {
  AddAccount(model.userName, model.userId);
  model.compatMajor = 3;
  model.compatMinor = 1;
  ASSERT_TRUE(e2e::UseNetworkOnly());
  ASSERT_NO_FATAL_FAILURE(StartTandry());

  ASSERT_TRUE(SyncOverTcp(model)) << tcpReport.end << "\n" << Diagnose();
  EXPECT_EQ(model.endStatus, 4);
  EXPECT_EQ(model.log, "");           // not copied, although the session logged
  EXPECT_EQ(model.lastSync.year, 0);  // the record is not written back
  EXPECT_TRUE(tandry.Running()) << Diagnose();
}

TEST_F(TandrySession, TwoSessionsInARowOnOneRunningManager) {
  const std::string folder = AddAccount(model.userName, model.userId);
  ASSERT_TRUE(e2e::UseNetworkOnly());
  ASSERT_NO_FATAL_FAILURE(StartTandry());

  ASSERT_TRUE(SyncOverTcp(model)) << tcpReport.end << "\n" << Diagnose();
  ExpectServed(folder);
  const uint32_t pcId = model.lastSyncPcId;

  // The same handheld again, its end of sync and log cleared.
  model.syncEnded = false;
  model.endStatus = 0xFFFF;
  model.log.clear();
  ASSERT_TRUE(SyncOverTcp(model)) << tcpReport.end << "\n" << Diagnose();
  EXPECT_EQ(model.endStatus, 0);
  EXPECT_NE(model.log.find("   User match exists."), std::string::npos) << model.log;
  EXPECT_EQ(model.lastSyncPcId, pcId);  // the same PC
  EXPECT_TRUE(tandry.Running()) << Diagnose();
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0));
}

// A conduit registered with the condreg tool is run by tandry for its
// application, with its run record, and its result decides the session's end.
class TandryConduitSession : public TandrySession {
 protected:
  static int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string tool = CONDREG_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void SetUp() override {
    TandrySession::SetUp();
    trace = platform::JoinPath(home.path(), "conduit-trace.txt");
    setenv("TANDRY_TEST_CONDUIT_TRACE", trace.c_str(), 1);
    handheld::Database app;
    app.name = "ToDo";
    app.type = 0x6170706C;     // 'appl'
    app.creator = 0x746F646F;  // 'todo'
    model.AddDatabase(app);
    handheld::Database data;
    data.name = "ToDoDB";
    data.type = e2e::kData;
    data.creator = 0x746F646F;
    model.AddDatabase(data);
  }
  void TearDown() override {
    unsetenv("TANDRY_TEST_CONDUIT_TRACE");
    unsetenv("TANDRY_TEST_CONDUIT_todo");
  }
  std::string Runs() {
    std::string text;
    platform::ReadFile(trace, 1 << 16, text);
    return text;
  }
  std::string trace;
};

TEST_F(TandryConduitSession, ARegisteredConduitRunsAndItsResultEndsTheSession) {
  const std::string folder = AddAccount(model.userName, model.userId);
  ASSERT_TRUE(e2e::UseNetworkOnly());
  ASSERT_EQ(RunTool({"register", "todo", "--file", "sesscond.so", "--directory", "ToDo",
                     "--priority", "1"}),
            0);
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(SyncOverTcp(model)) << Diagnose();
  ExpectServed(folder);
  EXPECT_EQ(Runs(), "todo 0 1 ToDoDB " + folder + "/ToDo/\n") << Diagnose();

  // A fatal result of the conduit ends the next session with an error.
  setenv("TANDRY_TEST_CONDUIT_todo", "0x10006410", 1);
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0));
  model.syncEnded = false;
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(SyncOverTcp(model)) << Diagnose();
  EXPECT_EQ(model.endStatus, 3);
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0));
}

}  // namespace
