// A handheld in the cradle of one PC synchronises with its primary PC in
// another network namespace: the relaying PC forwards the operation, the
// primary PC runs it and keeps what it changed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/two_hosts.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/handheld/serial/serial_handheld.h"
#include "tests/handheld/tcp/tcp_handheld.h"

namespace {

constexpr uint32_t kNetFeature = 0x6E65746C;  // 'netl'

class RelayBetweenTwoHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!hosts.Make(&why)) GTEST_SKIP() << "no second PC on this machine: " << why;
    ASSERT_TRUE(pty.ok());
    e2e::FillModel(model);
    // The memo application, so that the conduit registered for it runs.
    handheld::Database memoApp;
    memoApp.name = "Memo";
    memoApp.type = 0x6170706C;  // 'appl'
    memoApp.creator = e2e::kMemo;
    model.AddDatabase(memoApp);
    // Ferrylink on, the primary PC named by its name and address.
    model.features[{kNetFeature, 0}] = 1;
    handheld::Database netSync;
    netSync.name = "NetSync";
    netSync.type = 0x7464616C;     // 'tdal'
    netSync.creator = 0x74646370;  // 'tdcp'
    model.AddDatabase(netSync);
    model.netSync.ferrylink = 1;
    model.netSync.hostName = primary().hostName;
    model.netSync.address = primary().address;
    model.netSync.subnetMask = e2e::TwoHosts::kMask;

    // The relaying PC: the cradle and the network; nobody has an account.
    ASSERT_TRUE(hosts.Configure(relay(), /*local=*/true, /*network=*/true, pty.slavePath()));
    // The primary PC: the network only, and the user's account.
    ASSERT_TRUE(hosts.Configure(primary(), /*local=*/false, /*network=*/true));
    CUserMgr users;
    users.Load(platform::DataDir());
    ASSERT_EQ(users.AddUser(std::make_unique<CUser>(model.userName, model.userId)), kUserMgrOk);
    ASSERT_EQ(users.Save(), kUserMgrOk);
    CUser* account = nullptr;
    users.FindById(model.userId, account);
    ASSERT_NE(account, nullptr);
    accountFolder = platform::JoinPath(platform::DataDir(), account->GetDirectory());
  }
  void TearDown() override { unsetenv("TANDRY_TEST_CONDUIT_TRACE"); }

  e2e::Pc& relay() { return hosts.first(); }
  e2e::Pc& primary() { return hosts.second(); }
  static std::string Trace(const e2e::Pc& pc) { return pc.home + "/conduit-trace.txt"; }
  // Each PC's conduit notes its runs in that PC's home.
  bool StartPc(e2e::Pc& pc, const std::vector<std::string>& script = {}) {
    setenv("TANDRY_TEST_CONDUIT_TRACE", Trace(pc).c_str(), 1);
    const bool started = hosts.Start(pc, script);
    EXPECT_TRUE(started) << Diagnose();
    return started;
  }
  // One operation of the handheld in the relaying PC's cradle; false when it
  // did not end in time.
  bool SyncInTheCradle() {
    e2e::WatchedLayer watched(model);
    handheld::SerialHandheld link(watched.Handler());
    link.Open(pty.master());
    link.Start();
    const bool ended = watched.WaitSyncEnded(60);
    // The relaying PC writes its log after the handheld is let go.
    if (ended) e2e::WaitUntil([&] { return platform::FileExists(RelayLogPath()); }, 10);
    link.Stop();
    link.Join();
    return ended;
  }
  std::string RelayLogPath() { return relay().home + "/data/Tandry.Log"; }
  std::string RelayLog() {
    std::string text;
    platform::ReadFile(RelayLogPath(), 1 << 20, text);
    return text;
  }
  std::string Diagnose() {
    return "relaying PC said:\n" + relay().tandry.Stderr() + "\nprimary PC said:\n" +
           primary().tandry.Stderr() + "\nrelaying PC's log:\n" + RelayLog();
  }

  e2e::TwoHosts hosts;
  handheld::PtyPair pty;
  handheld::Model model;
  std::string accountFolder;  // on the primary PC
};

TEST_F(RelayBetweenTwoHosts, TheOperationRunsOnThePrimaryPC) {
  ASSERT_TRUE(StartPc(primary()));
  ASSERT_TRUE(StartPc(relay()));

  ASSERT_TRUE(SyncInTheCradle()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  // The primary PC's session reached the handheld: its log lines, its record.
  EXPECT_NE(model.log.find("   User match exists."), std::string::npos) << model.log;
  EXPECT_NE(model.lastSyncPcId, 0u);
  // The conduit ran on the primary PC, for its account, and not here.
  std::string runs;
  EXPECT_TRUE(e2e::WaitUntil(
      [&] { return platform::ReadFile(Trace(primary()), 1 << 16, runs) && !runs.empty(); }, 10));
  EXPECT_NE(runs.find(accountFolder), std::string::npos) << runs;
  EXPECT_FALSE(platform::FileExists(Trace(relay())));
  EXPECT_TRUE(e2e::WaitUntil(
      [&] { return platform::FileExists(platform::JoinPath(accountFolder, "Tandry.Log")); }, 10));
  // The relaying PC made no account, and its log says where the operation went.
  hosts.Use(relay());
  CUserMgr users;
  users.Load(platform::DataDir());
  CUser* none = nullptr;
  EXPECT_NE(users.FindById(model.userId, none), kUserMgrOk);
  EXPECT_NE(
      RelayLog().find("Ferrylink relay to <" + primary().hostName + "> at " + primary().address),
      std::string::npos)
      << Diagnose();
  EXPECT_TRUE(relay().tandry.Running()) << Diagnose();
  EXPECT_TRUE(primary().tandry.Running()) << Diagnose();
  EXPECT_EQ(relay().tandry.Stop(), std::optional<int>(0)) << Diagnose();
  EXPECT_EQ(primary().tandry.Stop(), std::optional<int>(0)) << Diagnose();
}

TEST_F(RelayBetweenTwoHosts, AHandheldThatComesOverTheNetworkIsServedWhereItArrives) {
  // Ferrylink on and the primary PC running, but the handheld came to the
  // other PC over the network: that PC serves it, with an account of its own.
  model.password.clear();  // no password prompt before the account
  ASSERT_TRUE(StartPc(primary()));
  ASSERT_TRUE(StartPc(relay(), {"# the create-account prompt", "press 1"}));
  e2e::WatchedLayer watched(model);
  handheld::TcpHandheldOptions options;
  options.ioTimeoutMs = e2e::kSessionSeconds * 1000;
  handheld::TcpHandheld link(watched.Handler(), options);
  bool connected = false;
  ASSERT_TRUE(hosts.InNetworkOf(
      relay(), [&] { connected = link.ConnectTo(relay().address, e2e::kTandryTcpPort); }));
  ASSERT_TRUE(connected) << Diagnose();
  link.Start();
  const bool ended = watched.WaitSyncEnded();
  if (!ended) link.Stop();
  link.Join();
  ASSERT_TRUE(ended) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  std::string runs;
  EXPECT_TRUE(e2e::WaitUntil(
      [&] { return platform::ReadFile(Trace(relay()), 1 << 16, runs) && !runs.empty(); }, 10))
      << Diagnose();
  EXPECT_NE(runs.find(relay().home), std::string::npos) << runs;
  EXPECT_FALSE(platform::FileExists(Trace(primary())));
  EXPECT_EQ(relay().tandry.Stop(), std::optional<int>(0)) << Diagnose();
}

TEST_F(RelayBetweenTwoHosts, APrimaryPCThatGoesAwayHalfWayFailsTheOperation) {
  // A user the primary PC does not know: its session stops at the account
  // prompt, long enough for the primary PC to go.
  hosts.Use(primary());
  ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetNumber(startup::ManagerKey(),
                                                                  "DefaultDismissTime", 60));
  model.userName = "Someone Else";
  model.userId = 0x7777;
  ASSERT_TRUE(StartPc(primary()));
  ASSERT_TRUE(StartPc(relay()));

  e2e::WatchedLayer watched(model);
  handheld::SerialHandheld link(watched.Handler());
  link.Open(pty.master());
  link.Start();
  ASSERT_TRUE(primary().tandry.WaitForStderr("ui: dialog 159 ", 30)) << Diagnose();
  kill(primary().tandry.pid(), SIGKILL);
  const bool ended = watched.WaitSyncEnded(60);
  if (ended) e2e::WaitUntil([&] { return platform::FileExists(RelayLogPath()); }, 10);
  link.Stop();
  link.Join();

  // The relaying PC ends the operation itself and says it failed.
  ASSERT_TRUE(ended) << Diagnose();
  EXPECT_EQ(model.endStatus, 3) << Diagnose();
  EXPECT_NE(model.log.find("the connection with the Primary PC failed"), std::string::npos)
      << model.log;
  EXPECT_NE(RelayLog().find("the connection with the Primary PC failed"), std::string::npos)
      << Diagnose();
  EXPECT_TRUE(relay().tandry.Running()) << Diagnose();
  EXPECT_EQ(relay().tandry.Stop(), std::optional<int>(0)) << Diagnose();
}

// The to-do conduit on both PCs, and a handheld with three to-do items.
class RelayedToDoSync : public RelayBetweenTwoHosts {
 protected:
  static constexpr uint32_t kToDo = 0x746F646F;  // 'todo'

  void SetUp() override {
    RelayBetweenTwoHosts::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InitTables5DLL();
    RegisterToDoTableClass();
    handheld::Database app;
    app.name = "ToDo";
    app.type = 0x6170706C;  // 'appl'
    app.creator = kToDo;
    model.AddDatabase(app);
    handheld::Database data;
    data.name = "ToDoDB";
    data.type = e2e::kData;
    data.creator = kToDo;
    // Categories "Unfiled" and "Business", ids 0 and 1.
    handheld::Bytes block(276, 0);
    std::memcpy(&block[2], "Unfiled", 7);
    std::memcpy(&block[18], "Business", 8);
    block[259] = 1;
    data.appBlock = block;
    data.records = {
        {0x1001, handheld::kAttrDirty, 0, ToDoBody(0xF067, 1, "Call the bank")},  // 7 Mar 2024
        {0x1002, 0, 1, ToDoBody(0xFFFF, 0x83, "File the report")},
        {0x1003, handheld::kAttrDirty, 1, ToDoBody(0xF222, 2, "Book the flight")},  // 2 Jan 2025
    };
    model.AddDatabase(data);
    for (e2e::Pc* pc : {&relay(), &primary()}) {
      hosts.Use(*pc);
      CondRegConduit conduit{};
      conduit.creator = "todo";
      conduit.kind = CONDREG_KIND_APPLICATION;
      conduit.priority = 1;
      conduit.fileName = "taskcond.so";
      conduit.directory = "ToDo";
      conduit.localFile = "todo.dat";
      conduit.remoteDatabase = "ToDoDB";
      ASSERT_EQ(RegisterConduit(&conduit), CONDREG_OK);
    }
  }

  // A handheld to-do body: due date word, priority byte, description, empty note.
  static handheld::Bytes ToDoBody(uint16_t date, uint8_t priority, const std::string& text) {
    handheld::Bytes body(3 + text.size() + 2, 0);
    body[0] = static_cast<uint8_t>(date >> 8);
    body[1] = static_cast<uint8_t>(date);
    body[2] = priority;
    std::copy(text.begin(), text.end(), body.begin() + 3);
    return body;
  }
  static std::vector<std::string> DesktopTexts(const std::string& file) {
    std::vector<std::string> texts;
    CDllToDoTable table;
    if (table.OpenFrom(file, 0) != 0) return texts;
    CToDoRecord record(table, 1);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      std::string text;
      record.GetDescription(text);
      texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  // Every to-do file under a PC's home.
  static std::vector<std::string> ToDoFiles(const e2e::Pc& pc) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pc.home))
      if (e.path().filename() == "todo.dat") found.push_back(e.path());
    return found;
  }
};

TEST_F(RelayedToDoSync, TheItemsEndUpInThePrimaryPCsFile) {
  ASSERT_TRUE(StartPc(primary()));
  ASSERT_TRUE(StartPc(relay()));
  ASSERT_TRUE(SyncInTheCradle()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();

  const std::string file = accountFolder + "/ToDo/todo.dat";
  EXPECT_TRUE(e2e::WaitUntil([&] { return DesktopTexts(file).size() == 3; }, 10)) << Diagnose();
  EXPECT_EQ(DesktopTexts(file),
            (std::vector<std::string>{"Book the flight", "Call the bank", "File the report"}));
  EXPECT_EQ(ToDoFiles(primary()), std::vector<std::string>{file});
  EXPECT_TRUE(ToDoFiles(relay()).empty());
  // The primary PC cleared the handheld's change flags through the relay.
  for (const handheld::Record& r : model.FindDatabase("ToDoDB", 0)->records) {
    EXPECT_EQ(r.attributes & handheld::kAttrDirty, 0) << r.id;
  }
  EXPECT_EQ(relay().tandry.Stop(), std::optional<int>(0)) << Diagnose();
  EXPECT_EQ(primary().tandry.Stop(), std::optional<int>(0)) << Diagnose();
}

}  // namespace
