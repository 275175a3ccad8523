// Whole operations through the poll tick, on transports whose handheld is the
// simulated one in this process: what the handheld holds afterwards, what the
// desktop's files hold, and the end status each path sends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "manager/app/tests/session_test_support.h"
#include "manager/identity/password_dialog.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/startup/last_sync.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/toolkit/toolkit_resources.h"
#include "tests/handheld/user/handheld_password.h"

namespace apptest {
namespace {

using handheld::Fault;
using platform::ui::Answer;

// The commands of a session, in order: 1 system information (SyncInit),
// 2 and 3 the network-sync database and feature, 4 the user record.
constexpr uint32_t kReadUserCommand = 4;
// The first byte of the request that writes the user record. It is compared with request contents,
// while kReadUserCommand is a position in the session, counted from 1.
constexpr uint8_t kWriteUserCommandId = 0x11;

// Each test prepares the handheld model and the scripted dialog answers, then lets poll ticks run
// whole sessions. Results are read afterwards from the model, the app, the event list and the
// files.
class SessionDriverTest : public SessionTest {
 protected:
  // One tick with the network transport's handheld waiting.
  void Tick() {
    // The flag has to be set before the poll, which looks for a transport with a handheld waiting.
    // The session runs inside OnPollTimer, so its results can be checked as soon as Tick returns.
    Network()->pending = true;
    app_->OnPollTimer(0);
  }
  // A failed stat counts as absent whatever its cause, and a folder of that name counts as
  // present.
  bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

TEST_F(SessionDriverTest, AKnownUserIsServedAndTheRecordWrittenBack) {
  AddAccount("Ann Smith", 0x1234, true);
  StartApp();
  // Read before the tick, because the session replaces this text and the comparison needs the old
  // value.
  const std::string before = startup::GetLastSyncText();
  Tick();

  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  EXPECT_EQ(app_->sessionResult(), 0);
  EXPECT_NE(model.log.find("Tandry operation started"), std::string::npos) << model.log;
  EXPECT_NE(model.lastSyncPcId, 0u);
  EXPECT_NE(model.lastSync.year, 0);
  EXPECT_EQ(SessionStatus().m_bUserKnown, 1);
  // Nothing asked: a known user gets no prompt and no password question.
  for (const auto& shown : headless().record())
    EXPECT_EQ(shown.templateId, platform::ui::IDD_PROGRESS) << shown.caption << shown.text;
  CUser* account = Account("Ann Smith");
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(FileExists(platform::DataDir() + "/" + account->GetDirectory() + "/Tandry.Log"));
  EXPECT_NE(startup::GetLastSyncText(), before);
  // Afterwards the poll waits again.
  EXPECT_NE(app_->pollTimerId(), 0u);
  // A finished session gives back its transport, its busy state and its progress window.
  EXPECT_EQ(app_->activeTransport(), nullptr);
  EXPECT_FALSE(app_->busy());
  EXPECT_EQ(app_->progressWindow(), nullptr);
}

// No account is added beforehand, so the create prompt appears. Its OK makes an account that takes
// over the handheld's own id, 0x1234, and counts as synchronised once the session is done.
TEST_F(SessionDriverTest, ANewUserGetsAMatchingAccountWhenTheUserAgrees) {
  StartApp();
  headless().SetScript({Answer::Press(platform::ui::IDOK)});
  Tick();
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  CUser* account = Account("Ann Smith");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->GetId(), 0x1234u);
  EXPECT_TRUE(account->IsSynchronised());
}

// Runs one full session for each row. The end status is what the handheld was told, while the
// result is what the app keeps, so the two are checked separately: a wrong password gives
// END_ERROR on one side and SR_MGR_PASSWORD on the other.
TEST_F(SessionDriverTest, EndStatusFollowsHowTheSessionEnded) {
  struct Case {
    const char* name;
    std::function<void(handheld::Model&, handheld::CommandLayer&)> setUp;
    std::vector<Answer> script;
    uint16_t endStatus;
    SyncResult result;
    std::optional<bool> logCopied;  // none: whatever was logged by then
  };
  const auto none = [](handheld::Model&, handheld::CommandLayer&) {};
  // Sets a password on the handheld, so that agreeing to create the account is followed by the
  // password question. That is why the scripts of the locked cases start with createIt.
  const auto locked = [](handheld::Model& m, handheld::CommandLayer&) {
    m.password = handheld::HandheldPassword("secret");
  };
  const Answer createIt = Answer::Press(platform::ui::IDOK);
  const std::vector<Case> cases = {
      {"compatibility 3.1",
       [](handheld::Model& m, handheld::CommandLayer&) { m.compatMinor = 1; },
       {},
       END_NOT_ALLOWED,
       SR_MGR_NOT_ALLOWED,
       false},
      {"compatibility 0.9",
       [](handheld::Model& m, handheld::CommandLayer&) {
         // A lower major number is refused even with a minor number of 9, just as a raised minor
         // number is in the case before.
         m.compatMajor = 0;
         m.compatMinor = 9;
       },
       {},
       END_NOT_ALLOWED,
       SR_MGR_NOT_ALLOWED,
       false},
      {"create prompt cancelled",
       none,
       {Answer::Press(platform::ui::IDCANCEL)},
       END_CANCELLED,
       SR_MGR_CANCELLED,
       true},
      {"create prompt timed out", none, {Answer::TimeOut()}, END_ERROR, SR_MGR_USER, true},
      {"password wrong",
       locked,
       {createIt, Answer::Type(CPasswordDlg::kPasswordEdit, "guess"),
        Answer::Press(platform::ui::IDOK)},
       END_ERROR,
       SR_MGR_PASSWORD,
       true},
      {"password prompt escaped",
       locked,
       {createIt, Answer::Escape()},
       END_ERROR,
       SR_MGR_PASSWORD,
       true},
      {"password prompt timed out",
       locked,
       {createIt, Answer::TimeOut()},
       END_ERROR,
       SR_MGR_PASSWORD,
       true},
      {"handheld cancels while its user is read",
       [](handheld::Model&, handheld::CommandLayer& l) {
         // The fault hits the fourth command, before the app can know which account to look for.
         // No prompt comes up, so the script is empty.
         l.AddFault(Fault::Error(kReadUserCommand, 18));
       },
       {},
       END_CANCELLED,
       SR_MGR_CANCELLED,
       std::nullopt},
      // Last: it leaves the account behind for the cases after it.
      {"password right",
       locked,
       {createIt, Answer::Type(CPasswordDlg::kPasswordEdit, "secret")},
       END_SUCCESS,
       0,
       true},
  };
  settings().SetNumber(managerKey(), "DefaultDismissTime", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning replaces the contents of the fixture's model in place, so nothing a former case
    // stored, such as a password, log or end status, reaches this one. The layer made below starts
    // counting commands at 1 again, which the fault positions rely on.
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    handheld::CommandLayer caseLayer(model);
    // Has to be set before StartApp, because the transports made there talk to the handheld the
    // factory names.
    factory_.handheld = &caseLayer;
    c.setUp(model, caseLayer);
    headless().Clear();
    headless().SetEcho(false);
    StartApp();
    // The answers are handed over after the start, which leaves them for the dialogs of the
    // session.
    headless().SetScript(c.script);
    Tick();
    EXPECT_TRUE(model.syncEnded);
    EXPECT_EQ(model.endStatus, c.endStatus);
    EXPECT_EQ(app_->sessionResult(), c.result);
    if (c.logCopied) {
      EXPECT_EQ(!model.log.empty(), *c.logCopied) << model.log;
    }
    // The handheld's user learns why nothing happened.
    EXPECT_EQ(model.log.find("no response to the password prompt") != std::string::npos,
              std::string(c.name) == "password prompt timed out")
        << model.log;
    // In the password cases the create prompt was answered with OK, yet an account may remain only
    // if the password was right. A failed password must not leave a new account behind.
    EXPECT_EQ(Account("Ann Smith") != nullptr, std::string(c.name) == "password right");
    // The app goes first, while the layer its transports use still exists; caseLayer ends with
    // this pass of the loop.
    app_.reset();
  }
}

// Dropping command 1 cuts the link at SyncInit, so there is no session in which an end status or a
// log could be sent, and no user has been read whose folder could take the log.
TEST_F(SessionDriverTest, ASyncInitFailureSendsNoEndOfSyncAndSavesNoLog) {
  AddAccount("Ann Smith", 0x1234, true);
  layer.AddFault(Fault::Drop(1));
  StartApp();
  Tick();
  EXPECT_FALSE(model.syncEnded);
  EXPECT_TRUE(Logged("Failed to initialize Tandry Manager. return code = "));
  CUser* account = Account("Ann Smith");
  ASSERT_NE(account, nullptr);
  EXPECT_FALSE(FileExists(platform::DataDir() + "/" + account->GetDirectory() + "/Tandry.Log"));
  // The connection had been established before SyncInit failed, so it still has to be closed, and
  // exactly once.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "Disconnect network"), 1);
  // The failure is kept where it can be read: the default log file.
  std::string saved;
  ASSERT_TRUE(platform::ReadFile(platform::DataDir() + "/Tandry.Log", 1 << 20, saved));
  EXPECT_NE(saved.find("Failed to initialize Tandry Manager. return code = "), std::string::npos);
}

// With -c the session reads the user's name, reports it and ends successfully. It creates no
// account, asks nothing and copies no log to the handheld.
TEST_F(SessionDriverTest, TheNameOnlySwitchReadsTheNameAndEnds) {
  model.userName = "100% Ann";
  StartApp({"-c"});
  Tick();
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  // The name holds "% A", which printf would take for a conversion. It has to come out unchanged,
  // so it must be passed as data and not as a format.
  EXPECT_TRUE(Logged("   User is  100% Ann"));
  EXPECT_TRUE(model.log.empty());
  EXPECT_EQ(Account("100% Ann"), nullptr);
}

// A first, undisturbed session shows how many commands there are and which one writes the user
// record. Then every position from 1 to that count is cut once, and each cut is followed by a
// session on a whole link.
TEST_F(SessionDriverTest, ALinkCutAtAnyCommandLeavesTheFilesWholeAndTheNextSessionWorks) {
  AddAccount("Ann Smith", 0x1234, true);
  StartApp();
  Tick();
  ASSERT_EQ(model.endStatus, END_SUCCESS);
  const uint32_t commands = layer.CommandsReceived();
  ASSERT_GT(commands, 4u);
  // Up to the user record's write-back a cut fails the session; the log copy
  // and the end of sync that follow are not judged.
  uint32_t writeBack = 0;
  const auto requests = layer.Requests();
  // Requests are indexed from 0 and commands from 1, hence the added 1: a match at index 6 is
  // command 7. If several requests match, the last one counts.
  for (uint32_t i = 0; i < requests.size(); ++i)
    if (!requests[i].empty() && requests[i][0] == kWriteUserCommandId) writeBack = i + 1;
  ASSERT_NE(writeBack, 0u);
  for (uint32_t n = 1; n <= commands; ++n) {
    SCOPED_TRACE("link cut at command " + std::to_string(n));
    // An untouched copy of the starting state. It is assigned to the model before the cut session
    // and again before the whole one, so neither sees what the other changed.
    handheld::Model fresh;
    AddSystemDatabase(fresh);
    fresh.userName = "Ann Smith";
    fresh.userId = 0x1234;
    model = fresh;
    handheld::CommandLayer cut(model);
    cut.AddFault(Fault::Drop(n));
    // Changing the factory does not affect transports that already exist. They are closed and made
    // again so that the new ones use this layer.
    factory_.handheld = &cut;
    app_->CloseTransports();
    app_->CreateTransports(true);
    Tick();
    // A cut after the write-back may or may not show in the result, because the user's record has
    // already been saved by then.
    if (n <= writeBack) {
      EXPECT_NE(app_->sessionResult(), 0);
    }
    // The account is looked up anew after each cut, which shows that the interrupted session did
    // not lose it.
    ASSERT_NE(Account("Ann Smith"), nullptr);
    // The next session, on a whole link, succeeds.
    model = fresh;
    // The fixture's layer has no faults. Moving the transports back to it also ends their use of
    // the cut layer before that goes out of scope.
    factory_.handheld = &layer;
    app_->CloseTransports();
    app_->CreateTransports(true);
    Tick();
    EXPECT_EQ(model.endStatus, END_SUCCESS);
    EXPECT_EQ(app_->sessionResult(), 0);
  }
}

// Messages posted before the tick are handled in the first nested pump of
// the session: the create-account prompt.
class PostedDuringPrompt : public platform::Window {
 public:
  // The window is created at once, so hwnd() can receive messages before the tick. What the action
  // captures by reference has to outlive this object.
  explicit PostedDuringPrompt(std::function<void()> action) : action_(std::move(action)) {
    Create("test", "test");
  }
  // Runs before action_ is destroyed, so a message handled during the destruction still finds it.
  ~PostedDuringPrompt() override { Destroy(); }

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam w, platform::LParam l) override {
    if (message == platform::WM_USER) {
      action_();
      return 0;
    }
    return Window::WindowProc(message, w, l);
  }

 private:
  std::function<void()> action_;
};

// The cancel command waits in the queue until the create prompt pumps messages. The prompt itself
// is answered with OK, so the cancelled end can come only from the command.
TEST_F(SessionDriverTest, CancelDuringASessionEndsItCancelled) {
  StartApp();
  headless().SetScript({Answer::Press(platform::ui::IDOK)});
  platform::PostMessage(app_->mainWindow(), platform::ui::WM_COMMAND,
                        platform::ui::kProgressCancelCommand);
  Tick();
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_CANCELLED);
  EXPECT_EQ(app_->sessionResult(), SR_MGR_CANCELLED);
}

TEST_F(SessionDriverTest, ATickInsideASessionChangesNothing) {
  StartApp({}, /*local=*/true, /*network=*/true);
  headless().SetScript({Answer::Press(platform::ui::IDOK)});
  int nestedSessions = 0;
  // Runs inside the network session. It makes a handheld wait on the direct transport and polls
  // again; the running session must keep that poll from starting another.
  PostedDuringPrompt nested([&] {
    Direct()->pending = true;
    const size_t before = events_.size();
    app_->OnPollTimer(0);
    // Counts added events, not sessions, so even a single connection attempt by the nested poll
    // makes the number non-zero.
    nestedSessions += static_cast<int>(events_.size() - before);
    Direct()->pending = false;
  });
  platform::PostMessage(nested.hwnd(), platform::WM_USER);
  Tick();
  EXPECT_EQ(nestedSessions, 0);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
}

// One tick serves one transport. With both waiting, the direct one goes first and the network's
// handheld keeps its pending flag until the second tick.
TEST_F(SessionDriverTest, TheDirectTransportWinsAndTheOtherIsServedNext) {
  AddAccount("Ann Smith", 0x1234, true);
  StartApp({}, /*local=*/true, /*network=*/true);
  Direct()->pending = true;
  Network()->pending = true;
  app_->OnPollTimer(0);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "EstablishConnection local"), 1);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "EstablishConnection network"), 0);
  EXPECT_TRUE(Network()->pending);
  // The first session set this flag, so it is cleared to let the last check speak for the second
  // session alone.
  model.syncEnded = false;
  app_->OnPollTimer(0);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "EstablishConnection network"), 1);
  EXPECT_TRUE(model.syncEnded);
}

// The exchange fails before SyncInit, so the handheld receives no command at all. The error code
// 0x2005 itself becomes the session result, and the poll timer runs again for the next attempt.
TEST_F(SessionDriverTest, AFailedConnectionExchangeRunsNoSession) {
  StartApp();
  Network()->establish = 0x2005;
  Tick();
  EXPECT_EQ(layer.CommandsReceived(), 0u);
  EXPECT_EQ(app_->sessionResult(), 0x2005);
  EXPECT_EQ(app_->progressWindow(), nullptr);
  EXPECT_NE(app_->pollTimerId(), 0u);
}

TEST_F(SessionDriverTest, AHostNamedByAddressIsJudgedByItsAddress) {
  AddAccount("Ann Smith", 0x1234, true);
  model.features[{0x6E65746C, 0}] = 1;
  model.netSync.hostName = "!!";
  model.netSync.address = "127.0.0.1";
  model.netSync.ferrylink = 0;
  StartApp();
  Tick();
  const CSessionStatus& status = SessionStatus();
  EXPECT_EQ(status.m_bNetFeature, 1);
  EXPECT_EQ(status.m_bHostByAddress, 1);
  EXPECT_EQ(status.m_bHostKnown, 1);
  EXPECT_EQ(status.m_bHostIsThisPC, 1);
  EXPECT_EQ(status.m_bCameOverNetwork, 1);
  EXPECT_EQ(status.m_nCradleLink, 2);
}

}  // namespace
}  // namespace apptest
