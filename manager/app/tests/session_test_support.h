// An application object started for sessions: its transports talk to the
// simulated handheld in this process, so a test can open a Sync session on
// one of them, or let the poll find it and run a whole operation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/app/tests/app_test_support.h"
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
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    // A prompt left unanswered ends itself soon.
    settings().SetNumber(managerKey(), "DefaultDismissTime", 1);
  }
  void TearDown() override {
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

 private:
  bool syncOpen_ = false;
};

}  // namespace apptest
