// The poll tick's guards and bookkeeping, on fake transports.
#include <gtest/gtest.h>

#include "manager/app/tests/session_test_support.h"
#include "platform/files/paths.h"

namespace apptest {
namespace {

class PollTest : public SessionTest {};

TEST_F(PollTest, TransportsThatFailedToOpenAreMadeAgainOnEvery301stPoll) {
  // A network port that cannot open turns the network kind off; a cradle
  // port stays on and is tried again.
  factory_.behaviour["local"].reset = 5;
  StartApp({}, /*local=*/true, /*network=*/false);
  ASSERT_EQ(app_->directTransport(), nullptr);
  factory_.behaviour["local"].reset = 0;
  const size_t made = factory_.made.size();
  for (int i = 0; i < 300; ++i) app_->OnPollTimer(0);
  EXPECT_EQ(factory_.made.size(), made);
  EXPECT_EQ(app_->pollCount(), 300u);
  app_->OnPollTimer(0);
  EXPECT_EQ(factory_.made.size(), made + 1);
  EXPECT_NE(app_->directTransport(), nullptr);
  EXPECT_EQ(app_->pollCount(), 0u);
}

TEST_F(PollTest, AnOpenLogViewHoldsTheSessionBackAndGivesOneCradleNotice) {
  CUserMgr users;
  users.Load(platform::DataDir());
  ASSERT_EQ(users.AddUser(std::make_unique<CUser>("Ann Smith", 0x1234)), kUserMgrOk);
  ASSERT_EQ(users.Save(), kUserMgrOk);
  StartApp({}, /*local=*/true, /*network=*/false);
  ASSERT_NE(Direct(), nullptr);
  app_->EnterLogView();
  Direct()->serialPending = true;
  Direct()->pending = true;
  for (int i = 0; i < 5; ++i) app_->OnPollTimer(0);
  int notices = 0;
  for (const auto& d : headless().record())
    if (d.text == "Exit the current Tandry Manager dialog to proceed with the synchronization.")
      ++notices;
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(layer.CommandsReceived(), 0u);
  EXPECT_TRUE(Direct()->pending);
  // Once the dialog closes the session runs, and the notice may come again.
  app_->LeaveLogView();
  app_->OnPollTimer(0);
  EXPECT_GT(layer.CommandsReceived(), 0u);
  app_->EnterLogView();
  for (int i = 0; i < 3; ++i) app_->OnPollTimer(0);
  notices = 0;
  for (const auto& d : headless().record())
    if (d.text == "Exit the current Tandry Manager dialog to proceed with the synchronization.")
      ++notices;
  EXPECT_EQ(notices, 2);
}

TEST_F(PollTest, ATickOfATimerThatIsGoneKillsIt) {
  StartApp();
  const uint32_t stray = loop_.SetTimer(10, [](uint32_t) {});
  app::CPollTimer::PollTimerProc(loop_, stray);
  EXPECT_FALSE(loop_.KillTimer(stray));
}

}  // namespace
}  // namespace apptest
