// An application object started for sessions: its transports talk to the
// simulated handheld in this process, so a test can open a Sync session on
// one of them, or let the poll find it and run a whole operation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/app/tests/app_test_support.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "suite/condreg/condreg.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"

namespace apptest {

class SessionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    factory_.handheld = &layer;
    model.productId = {'v', 'o', 'r', 'n'};
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    AddSystemDatabase(model);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    // A prompt left unanswered ends itself soon.
    settings().SetNumber(managerKey(), "DefaultDismissTime", 1);
    // A session needs a conduit to be configured: the test conduit, for an
    // application the handheld holds only when a test adds its databases.
    RegisterTestConduit("memo", 2);
    trace_ = platform::JoinPath(home_.path(), "conduit-trace.txt");
    setenv("TANDRY_TEST_CONDUIT_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override {
    for (const std::string& name : envSet_) unsetenv(name.c_str());
    unsetenv("TANDRY_TEST_CONDUIT_TRACE");
    if (syncOpen_) SyncDeInit();
    tdlog::SetCaptureHook({});
    AppTest::TearDown();
  }

  // Started with only the network kind on (or the kinds given), as tandry
  // starts.
  app::CTandryApp& StartApp(std::vector<std::string> args = {}, bool local = false,
                            bool network = true) {
    settings().SetNumber(managerKey(), "Local", local ? 1 : 0);
    settings().SetNumber(managerKey(), "Network", network ? 1 : 0);
    app::CTandryApp& app = MakeApp(std::move(args));
    EXPECT_TRUE(app.InitInstance());
    return app;
  }
  FakeTransport* Network() { return dynamic_cast<FakeTransport*>(app_->networkTransport()); }
  FakeTransport* Direct() { return dynamic_cast<FakeTransport*>(app_->directTransport()); }

  // A Sync session on a transport of the app, for tests of one step.
  void OpenSync(CTransportBase* transport) {
    ASSERT_EQ(SyncInit(transport), 0);
    syncOpen_ = true;
  }

  // Every handheld holds its system in ROM; a session with no database at
  // all is refused.
  static void AddSystemDatabase(handheld::Model& m) {
    handheld::Database system;
    system.name = "System";
    system.inRom = true;
    system.type = 0x7273726C;     // 'rsrl'
    system.creator = 0x70737973;  // 'psys'
    m.AddDatabase(system);
  }

  // The test conduit (sesscond.so) registered for a creator text.
  static void RegisterTestConduit(const char* creator, int32_t priority,
                                  const char* fileName = "sesscond.so") {
    CondRegConduit conduit{};
    conduit.creator = creator;
    conduit.kind = CONDREG_KIND_APPLICATION;
    conduit.priority = priority;
    conduit.fileName = fileName;
    conduit.directory = creator;
    ASSERT_EQ(RegisterConduit(&conduit), CONDREG_OK);
  }
  // What the test conduit does for a creator text: a result, or "open".
  void ConduitDoes(const std::string& creator, const std::string& what) {
    const std::string name = "TANDRY_TEST_CONDUIT_" + creator;
    setenv(name.c_str(), what.c_str(), 1);
    envSet_.push_back(name);
  }
  // The test conduit's runs: "creator syncType count firstName localFolder".
  std::vector<std::string> ConduitRuns() const {
    std::string text;
    platform::ReadFile(trace_, 1 << 20, text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  // An account in users.dat before the manager starts.
  void AddAccount(const std::string& name, uint32_t id, bool synchronised = false) {
    CUserMgr users;
    users.Load(platform::DataDir());
    auto account = std::make_unique<CUser>(name, id);
    account->SetSynchronised(synchronised);
    ASSERT_EQ(users.AddUser(std::move(account)), kUserMgrOk);
    ASSERT_EQ(users.Save(), kUserMgrOk);
  }
  // The account as users.dat holds it now; null when none has the name.
  CUser* Account(const std::string& name) {
    reloaded_ = std::make_unique<CUserMgr>();
    reloaded_->Load(platform::DataDir());
    CUser* found = nullptr;
    reloaded_->FindByName(name, found);
    return found;
  }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const tdlog::Line& l : log) texts.push_back(l.text);
    return texts;
  }
  bool Logged(const std::string& text) const {
    for (const tdlog::Line& l : log)
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }
  // The dialogs shown, by template id.
  std::vector<int> Shown() const {
    std::vector<int> ids;
    for (const auto& d : headless().record()) ids.push_back(d.templateId);
    return ids;
  }

  handheld::Model model;
  handheld::CommandLayer layer{model};
  std::vector<tdlog::Line> log;
  std::string trace_;  // the test conduit's runs

 private:
  bool syncOpen_ = false;
  std::unique_ptr<CUserMgr> reloaded_;
  std::vector<std::string> envSet_;
};

}  // namespace apptest
