// The main window's commands: message 0xBEC5, the tray and its menu, the
// exit question and suspend, while idle, inside a dialog and during a
// session, and the counters each command leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "manager/app/device_watch.h"
#include "manager/app/exit_dialog.h"
#include "manager/app/tests/session_test_support.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/instance/manager_command.h"
#include "platform/ui/tray.h"

namespace apptest {
namespace {

using namespace instance;
namespace ui = platform::ui;

constexpr const char* kNoUsers = "There are no users in the database.";

// A network transport that runs a test's step while the session connects,
// then fails the connection so that the session ends there.
class HookedTransport : public FakeTransport {
 public:
  HookedTransport(Events& events, handheld::CommandLayer* handheld)
      : FakeTransport("network", events, 0, 0, handheld, TRANS_ATTR_REMOTE), events_(events) {
    // The result the base class is told to give; a failed connection keeps the session from going
    // any further than the step.
    establish = TRANS_ERR_LINK;
  }
  // The step runs after the base call and before "connection ended" is recorded, so anything it
  // causes at once stands ahead of that entry in the event list and anything put off stands behind
  // it.
  int32_t EstablishConnection() override {
    const int32_t result = FakeTransport::EstablishConnection();
    if (during) during();
    events_.push_back("connection ended");
    return result;
  }
  std::function<void()> during;

 private:
  // The fixture's own list, held by reference, so the transport must not outlive the fixture.
  Events& events_;
};

// Drives the manager's command entry points with its dialogs replaced by hooks. What happens is
// written to events_ in order, and a test places its own code inside a dialog through inDialog_ or
// inside a session through during_.
class CommandsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    factory_.network = [this] {
      auto* t = new HookedTransport(events_, &layer);
      // Reads during_ when the connection is made, not when the transport is, so a test can set
      // its step long after Start.
      t->during = [this] {
        if (during_) during_();
      };
      hooked_ = t;
      ++networksMade_;
      return t;
    };
  }
  // Starts a manager with the network kind on, and the cradle kind too when local is true. The
  // hooks belong to the manager made here, so they are set again on each Start after app_.reset().
  app::CTandryApp& Start(bool local = false) {
    app::CTandryApp& app = StartApp({}, local, /*network=*/true);
    // The hook stands in for the dialog: inDialog_ runs while the manager still counts the dialog
    // as open, and IDOK closes it.
    app.commandHooks().runSetupSheet = [this] {
      events_.push_back("setup");
      if (inDialog_) inDialog_();
      return ui::IDOK;
    };
    app.commandHooks().runCustomDialog = [this](CInstallConduitList*, CConduitList*,
                                                CBackupConduitList*, CUserMgr*, CUser* account) {
      events_.push_back("custom " + account->GetName());
      if (inDialog_) inDialog_();
      return ui::IDOK;
    };
    // Answers 0 unless a test sets subscription_; the value 5 used below is reported as a failed
    // configuration.
    app.commandHooks().subConfigOptions = [this](const std::string& name) {
      events_.push_back("subscription " + name);
      return subscription_;
    };
    // Recorded, then done as the manager does them.
    app.commandHooks().scanSerialDevices = [this, &app](int how) {
      events_.push_back("scan " + std::to_string(how));
      app.ScanSerialDevices(how);
    };
    app.commandHooks().rescanSerialDevices = [this, &app] {
      events_.push_back("rescan");
      app.RescanSerialDevices();
    };
    return app;
  }
  bool Happened(const std::string& event) const {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  // Position of the first such event, or -1 if it never happened. A missing event therefore
  // compares as earlier than one that did happen, so a "later than" check fails when the later
  // event is absent.
  long Index(const std::string& event) const {
    auto it = std::find(events_.begin(), events_.end(), event);
    return it == events_.end() ? -1 : it - events_.begin();
  }
  // Counts the boxes whose whole text matches; a box with extra words or line breaks is not
  // counted.
  int Boxes(const std::string& text) const {
    int n = 0;
    for (const auto& d : headless().record()) n += d.text == text;
    return n;
  }
  // Nothing a command raised is left raised.
  void ExpectCountersDown() const {
    EXPECT_EQ(app_->modalCount(), 0);
    EXPECT_EQ(app_->logViewCount(), 0);
    EXPECT_FALSE(app_->frameBusy());
    EXPECT_FALSE(app_->IsMainWindowBusy());
  }
  // Runs step inside a session, between the progress window's opening and
  // the end of the connection.
  void DuringASession(std::function<void()> step) {
    // The assertions in this helper end the helper alone, not the test that called it.
    ASSERT_NE(Network(), nullptr);
    during_ = std::move(step);
    Network()->pending = true;
    // The poll finds the waiting handheld and runs the session to its end inside this call, so the
    // step has finished when it returns.
    app_->OnPollTimer(0);
    // Cleared because steps capture the calling test's local variables by reference; a later
    // session must not run them again.
    during_ = {};
    // Without this, a session that never started would skip the checks inside the step unnoticed.
    ASSERT_TRUE(Happened("connection ended"));
  }

  std::function<void()> during_;
  // Run by the setup and custom hooks, at the point where the real dialog would be on the screen.
  std::function<void()> inDialog_;
  // The network transport made last. Nothing here clears it when the manager deletes that
  // transport, so use it for comparing while the transport is still open.
  HookedTransport* hooked_ = nullptr;
  int networksMade_ = 0;
  int32_t subscription_ = 0;
};

// Runs each code against an idle manager and checks the answer, the recorded effect and that no
// counter stays raised. For the account commands lParam is the user id: 0x2345 picks Bob Jones
// although Ann Smith was added first.
TEST_F(CommandsTest, EachCodeWhileIdleActsAndAnswersAsItsTableSays) {
  AddAccount("Ann Smith", 0x1234);
  AddAccount("Bob Jones", 0x2345);
  Start();
  struct Case {
    uint32_t code;
    int32_t lParam;
    int32_t answer;
    const char* event;  // what the command did, or ""
  } cases[] = {
      {MGRCMD_PING, 0, 0xBEC5, ""},
      {MGRCMD_SESSION_QUERY, 0, 0, ""},
      {MGRCMD_RELOAD_SETTINGS, 0, 0, "delete network"},
      {MGRCMD_SETUP, 0, 0, "setup"},
      {MGRCMD_CUSTOM, 0x2345, 0, "custom Bob Jones"},
      {MGRCMD_FILE_LINK, 0x1234, 0, "subscription Ann Smith"},
      {MGRCMD_DEVICE_ARRIVED, 0, 0, "scan 1"},
      {MGRCMD_DEVICE_REMOVED, 0, 0, "rescan"},
      {0x1234, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Without this an event from an earlier row could satisfy a later one.
    events_.clear();
    EXPECT_EQ(app_->OnManagerCommand(c.code, c.lParam), c.answer);
    // An empty event leaves just the answer and the counters to be checked for that row.
    if (*c.event) {
      EXPECT_TRUE(Happened(c.event)) << ::testing::PrintToString(events_);
    }
    ExpectCountersDown();
  }
  // View Log shows the log dialog of the account given.
  headless().Clear();
  EXPECT_EQ(app_->OnManagerCommand(MGRCMD_VIEW_LOG, 0x2345), 0);
  // View Log has no hook here, so it is seen through the record of dialogs shown, cleared just
  // before.
  ASSERT_EQ(headless().record().size(), 1u);
  EXPECT_EQ(headless().record()[0].templateId, IDD_LOG);
  ExpectCountersDown();
  EXPECT_TRUE(platform::IsWindow(app_->mainWindow()));
}

TEST_F(CommandsTest, ReloadWithOnlyAModemThatCannotOpenAnswersMinusOneWithoutABox) {
  Start();
  // Changed after Start, so the manager is still running with the network kind and meets the new
  // choice when it reloads.
  settings().SetNumber(managerKey(), "Network", 0);
  settings().SetNumber(managerKey(), "Modem", 1);
  // Makes the modem's reset fail with 3. With the network kind turned off no transport is left to
  // open, which is what the -1 reports.
  factory_.behaviour["modem"].reset = 3;
  headless().Clear();
  EXPECT_EQ(app_->OnManagerCommand(MGRCMD_RELOAD_SETTINGS, 0), -1);
  EXPECT_TRUE(headless().record().empty());
}

// Opens the same dialog by two routes and sends the same five commands from inside it. The route
// decides how Setup and View Log are turned away: 0 when the dialog came from the menu, -1 when it
// came from a manager command still being handled.
TEST_F(CommandsTest, InsideAManagerDialogCommandsAreTurnedAwayButDevicesAreStillHandled) {
  AddAccount("Ann Smith", 0x1234);
  Start();
  std::vector<int32_t> answers;
  size_t menusShown = 0;
  inDialog_ = [&] {
    answers.push_back(app_->OnManagerCommand(MGRCMD_SETUP, 0));
    answers.push_back(app_->OnManagerCommand(MGRCMD_VIEW_LOG, 0));
    answers.push_back(app_->OnManagerCommand(MGRCMD_PING, 0));
    answers.push_back(app_->OnManagerCommand(MGRCMD_SESSION_QUERY, 0));
    answers.push_back(app_->OnManagerCommand(MGRCMD_DEVICE_ARRIVED, 0));
    // Neither the tray menu nor a session while the dialog is open.
    app_->OnTrayNotify(ui::WM_RBUTTONDOWN);
    app_->OnTrayNotify(ui::WM_RBUTTONUP);
    menusShown = headless().menus().size();
    // A handheld now waits and the poll comes while the dialog is open. The flag stays set through
    // both halves of the test, until the last poll takes it up.
    Network()->pending = true;
    app_->OnPollTimer(0);
  };
  // From the tray menu: a dialog of the manager is open, nothing handles a
  // command, so the others answer 0.
  app_->OnMenuCommand(32778);
  // In the order sent: Setup and View Log turned away with 0, the ping answered as usual, no
  // session to report, and the device arrival accepted.
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 0xBEC5, 0, 0}));
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "setup"), 0);
  EXPECT_TRUE(Happened("scan 1"));
  EXPECT_EQ(menusShown, 0u);
  EXPECT_FALSE(Happened("EstablishConnection network"));
  ExpectCountersDown();

  // Through 0xBEC5 the dialog's own command is being handled: a second one
  // is a re-entry.
  answers.clear();
  events_.clear();
  EXPECT_EQ(app_->OnManagerCommand(MGRCMD_CUSTOM, 0x1234), 0);
  EXPECT_EQ(answers, (std::vector<int32_t>{-1, -1, 0xBEC5, 0, 0}));
  EXPECT_FALSE(Happened("setup"));
  ExpectCountersDown();
  // Once the dialog has closed, the session that waited runs.
  app_->OnPollTimer(0);
  EXPECT_TRUE(Happened("EstablishConnection network"));
}

TEST_F(CommandsTest, DuringASessionCommandsAreRefusedAndTheSessionIsReported) {
  AddAccount("Ann Smith", 0x1234);
  Start();
  std::vector<int32_t> answers;
  // Starts as true so that the check below fails unless OnClose really refused inside the step.
  bool closed = true;
  size_t made = 0;
  // Sends seven commands, a tray click, a close and a menu choice while the connection is being
  // made, then checks that none of them took effect.
  DuringASession([&] {
    made = factory_.made.size();
    for (uint32_t code : {MGRCMD_SESSION_QUERY, MGRCMD_EXIT, MGRCMD_RELOAD_SETTINGS, MGRCMD_SETUP,
                          MGRCMD_CUSTOM, MGRCMD_VIEW_LOG, MGRCMD_FILE_LINK})
      answers.push_back(app_->OnManagerCommand(code, 0x1234));
    app_->OnTrayNotify(ui::WM_RBUTTONDOWN);
    app_->OnTrayNotify(ui::WM_RBUTTONUP);
    closed = app_->OnClose();
    app_->OnMenuCommand(32775);  // Modem
    // Lets anything the commands posted be carried out while the session is still open, where it
    // would do harm.
    loop_.Pump(20);
  });
  // The session query alone answers -1, which tells the caller that a session is running. Exit
  // answers 0 here, against 0xBEC5 when the manager is idle and does close.
  EXPECT_EQ(answers, (std::vector<int32_t>{-1, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(closed);
  // Also covers the time after the session: a refused reload or modem choice must not be made up
  // for later by making transports.
  EXPECT_EQ(factory_.made.size(), made);
  for (const char* e : {"setup", "custom Ann Smith", "subscription Ann Smith"})
    EXPECT_FALSE(Happened(e)) << e;
  EXPECT_TRUE(headless().menus().empty());
  EXPECT_EQ(headless().beeps(), std::vector<uint32_t>{ui::MB_OK});
  EXPECT_EQ(settings().GetNumber(managerKey(), "Modem", 0), 0u);
  EXPECT_TRUE(platform::IsWindow(app_->mainWindow()));
  EXPECT_FALSE(app_->trayCaptured());
  // The same query answers 0 again, so the session is no longer reported once it has ended.
  EXPECT_EQ(app_->OnManagerCommand(MGRCMD_SESSION_QUERY, 0), 0);
}

TEST_F(CommandsTest, ASuspendQueryDuringASessionClosesTheTransportsOnlyAfterIt) {
  Start();
  DuringASession([&] {
    EXPECT_TRUE(app_->OnPowerBroadcast(app::PBT_APMQUERYSUSPEND));
    // The query is granted, yet the transport in use by the session must still be the one it
    // started with.
    EXPECT_EQ(app_->networkTransport(), hooked_);
  });
  const long ended = Index("connection ended");
  const long deleted = Index("delete network");
  // Checked first because Index gives -1 for an event that never happened.
  ASSERT_GE(deleted, 0) << ::testing::PrintToString(events_);
  EXPECT_GT(deleted, ended);
  EXPECT_EQ(app_->networkTransport(), nullptr);
  // The resume opens them again; while idle both act at once.
  const int made = networksMade_;
  EXPECT_TRUE(app_->OnPowerBroadcast(app::PBT_APMRESUMESUSPEND));
  // Exactly one new transport: the resume must not open the same kind twice.
  EXPECT_EQ(networksMade_, made + 1);
  ASSERT_NE(app_->networkTransport(), nullptr);
  EXPECT_TRUE(app_->OnPowerBroadcast(app::PBT_APMQUERYSUSPEND));
  EXPECT_EQ(app_->networkTransport(), nullptr);
  // The window hears them as WM_POWERBROADCAST too.
  EXPECT_EQ(
      platform::SendMessage(app_->mainWindow(), app::WM_POWERBROADCAST, app::PBT_APMRESUMESUSPEND),
      1);
  EXPECT_NE(app_->networkTransport(), nullptr);
}

// Suspend and resume both arrive before the session ends. The resume must not cancel the closing:
// the old transport is still deleted, after the session, and one new transport is made in its
// place.
TEST_F(CommandsTest, AResumeDuringASessionReopensTheTransportsAfterIt) {
  Start();
  int made = 0;
  DuringASession([&] {
    app_->OnPowerBroadcast(app::PBT_APMQUERYSUSPEND);
    app_->OnPowerBroadcast(app::PBT_APMRESUMESUSPEND);
    // Taken after the resume: had the resume opened a transport at once, it would already be
    // counted here and the check for one more would fail.
    made = networksMade_;
  });
  EXPECT_GT(Index("delete network"), Index("connection ended"));
  EXPECT_EQ(networksMade_, made + 1);
  EXPECT_NE(app_->networkTransport(), nullptr);
}

// Walks the ways an account command can end early and checks the counters after each. A count left
// up would make the manager look busy from then on, which is why the test ends by letting a
// handheld connect.
TEST_F(CommandsTest, EveryCounterIsDownAfterEachEarlyExit) {
  Start();
  // No account at all: each account command ends with the box.
  const std::vector<std::function<void()>> noUsers = {
      [&] { app_->OnMenuCommand(32778); },  // Custom
      [&] { app_->OnMenuCommand(32779); },  // View Log
      [&] { app_->OnMenuCommand(32782); },  // File Link
      [&] { app_->OnManagerCommand(MGRCMD_CUSTOM, 7); },
      [&] { app_->OnManagerCommand(MGRCMD_VIEW_LOG, 7); },
      [&] { app_->OnManagerCommand(MGRCMD_FILE_LINK, 7); },
  };
  for (size_t i = 0; i < noUsers.size(); ++i) {
    SCOPED_TRACE(i);
    headless().Clear();
    noUsers[i]();
    EXPECT_EQ(Boxes(kNoUsers), 1);
    ExpectCountersDown();
  }
  EXPECT_FALSE(Happened("custom Ann Smith"));
  // File Link's refusals.
  AddAccount("Ann Smith", 0x1234);
  // Reports a disk with no free byte, which makes File Link stop before it asks for the
  // subscription options.
  freeSpace_ = [](const std::string&) { return std::optional<uint64_t>(0); };
  // The running manager is destroyed before the next one is made, so two never share the fixture's
  // settings and loop.
  app_.reset();
  Start();
  headless().Clear();
  app_->OnMenuCommand(32782);
  EXPECT_EQ(Boxes("\nThe Tandry operation did not complete because you have run out of disk space "
                  "on the Primary PC.  Please remove unnecessary files and try again.\n"),
            1);
  EXPECT_FALSE(Happened("subscription Ann Smith"));
  ExpectCountersDown();
  freeSpace_ = {};
  app_.reset();
  Start();
  subscription_ = 5;
  headless().Clear();
  app_->OnMenuCommand(32782);
  EXPECT_TRUE(Happened("subscription Ann Smith"));
  EXPECT_EQ(Boxes("Subscription configuration could not be completed"), 1);
  // File Link picks a user for its own use; after the failure that user must not remain as the
  // current one.
  EXPECT_FALSE(app_->HasCurrentUser());
  ExpectCountersDown();
  // And a handheld that connects now gets its session.
  Network()->pending = true;
  app_->OnPollTimer(0);
  EXPECT_TRUE(Happened("EstablishConnection network"));
}

TEST_F(CommandsTest, TheAccountCommandsTakeTheLastUserWhenNoneIsGiven) {
  AddAccount("Ann Smith", 0x1234);
  AddAccount("Bob Jones", 0x2345);
  // Names the second account, so a command that simply took the first one would be caught.
  settings().SetText(std::string(platform::kSuiteKey) + "\\Preferences", "LastUserName",
                     "Bob Jones");
  Start();
  app_->OnManagerCommand(MGRCMD_CUSTOM, 0);
  EXPECT_TRUE(Happened("custom Bob Jones"));
  // The next check looks for the same text, which the first command has already recorded.
  events_.clear();
  app_->OnManagerCommand(MGRCMD_CUSTOM, 0x7777);  // no such id: the last user
  EXPECT_TRUE(Happened("custom Bob Jones"));
}

TEST_F(CommandsTest, ClosingAsksUnlessToldNotToAndTheAnswerIsKept) {
  Start();
  // Kept because the window is asked about after the manager has closed it.
  const platform::Hwnd window = app_->mainWindow();
  headless().AddAnswer(ui::Answer::Press(ui::IDCANCEL));  // "&No"
  platform::SendMessage(window, platform::WM_CLOSE);
  ASSERT_EQ(headless().record().size(), 1u);
  EXPECT_EQ(headless().record()[0].templateId, app::IDD_EXIT);
  EXPECT_EQ(headless().record()[0].caption, "Exit Tandry Manager");
  EXPECT_TRUE(platform::IsWindow(window));
  EXPECT_FALSE(loop_.QuitPending());
  ExpectCountersDown();

  // Two answers for one dialog: ticking the box leaves it open, and the second press closes it.
  headless().AddAnswer(ui::Answer::Press(app::IDC_DONT_ASK_EXIT));
  headless().AddAnswer(ui::Answer::Press(ui::IDOK));  // "&Yes"
  platform::SendMessage(window, platform::WM_CLOSE);
  EXPECT_EQ(settings().GetNumber(managerKey(), "DontAskExit", 0), 1u);
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_TRUE(loop_.QuitPending());
  // The icon has to go with the window, or the tray would keep one that leads nowhere.
  EXPECT_EQ(ui::FindTrayIcon(window, app::CTandryApp::kTrayIconId), nullptr);
}

// Two passes, each with one reason not to ask. In the first the setting would allow the question
// but the exit code skips it; in the second an ordinary close is sent and DontAskExit skips it.
TEST_F(CommandsTest, TheExitCodeClosesWithoutAskingAndDontAskExitSkipsTheQuestion) {
  for (bool dontAsk : {false, true}) {
    SCOPED_TRACE(dontAsk);
    settings().SetNumber(managerKey(), "DontAskExit", dontAsk ? 1 : 0);
    // The pass before has closed its window, so a new manager is needed.
    app_.reset();
    Start();
    headless().Clear();
    const platform::Hwnd window = app_->mainWindow();
    if (dontAsk)
      platform::SendMessage(window, platform::WM_CLOSE);
    else
      EXPECT_EQ(app_->OnManagerCommand(MGRCMD_EXIT, 0), 0xBEC5);
    loop_.Pump(10);
    EXPECT_TRUE(headless().record().empty());
    EXPECT_FALSE(platform::IsWindow(window));
    // Takes the quit message off the loop, which both passes share; left there, it would still be
    // pending for the next manager.
    while (loop_.QuitPending()) {
      platform::Message m;
      loop_.Peek(m);
    }
  }
}

TEST_F(CommandsTest, TheTrayMenuFollowsTheSettingsAndItsChoiceIsCarriedOut) {
  Start();
  const platform::Hwnd window = app_->mainWindow();
  // Queued ahead of the click, because the choice must be ready when the menu opens.
  headless().AddAnswer(ui::Answer::Choose(32775));  // Modem
  ASSERT_TRUE(ui::ClickTrayIcon(window, app::CTandryApp::kTrayIconId, ui::MouseButton::kRight));
  loop_.Pump(10);
  loop_.Pump(10);
  ASSERT_EQ(headless().menus().size(), 1u);
  const ui::ShownMenu& shown = headless().menus()[0];
  // Gives a pointer into the recorded menu, or null if the id is not there; separators are passed
  // over, so their id is never matched.
  const auto find = [&](uint32_t id) -> const ui::MenuItem* {
    for (const auto& item : shown.items)
      if (!item.separator && item.id == id) return &item;
    return nullptr;
  };
  ASSERT_NE(find(32781), nullptr);
  EXPECT_TRUE(find(32781)->checked);  // the network kind opened
  EXPECT_FALSE(find(32774)->checked);
  // Still unchecked although Modem is chosen: the menu was built before the choice was carried
  // out.
  EXPECT_FALSE(find(32775)->checked);
  for (uint32_t id :
       {32774u, 32775u, 32781u, 32776u, 32778u, 32782u, 32779u, 57664u, 57667u, 32771u, 57665u}) {
    ASSERT_NE(find(id), nullptr) << id;
    EXPECT_TRUE(find(id)->enabled) << id;
  }
  EXPECT_EQ(shown.chosen, 32775u);
  EXPECT_EQ(settings().GetNumber(managerKey(), "Modem", 0), 1u);
  EXPECT_NE(app_->modemTransport(), nullptr);

  // A network transport that failed: unchecked and greyed. A PC that is not
  // network-capable has no such item.
  settings().SetNumber(managerKey(), "Modem", 0);
  // Drops the fixture's hooked transport so that the failing listen set on the next line applies.
  factory_.network = {};
  factory_.behaviour["network"].listen = 4;
  // The item is a switch: the network kind is on, so the first choice turns it off and the second
  // tries to open it again.
  app_->OnMenuCommand(32781);  // off
  app_->OnMenuCommand(32781);  // on again: fails
  const ui::Menu failed = app_->TrayMenu();
  EXPECT_FALSE(failed.Find(32781)->checked);
  EXPECT_FALSE(failed.Find(32781)->enabled);
  settings().SetNumber(managerKey(), "NetworkCapable", 1);
  app_.reset();
  StartApp({}, /*local=*/true, /*network=*/false);
  EXPECT_EQ(app_->TrayMenu().Find(32781), nullptr);
  EXPECT_TRUE(app_->TrayMenu().Find(32774)->checked);
}

// The choice is kept even though it cannot be used yet: the setting goes to 1 and the box tells
// the user what is still to be set up.
TEST_F(CommandsTest, TurningTheNetworkOnWithoutAPrimaryPcUserSaysSo) {
  AddAccount("Ann Smith", 0x1234);
  StartApp({}, /*local=*/true, /*network=*/false);
  headless().Clear();
  app_->OnMenuCommand(32781);
  EXPECT_EQ(settings().GetNumber(managerKey(), "Network", 0), 1u);
  EXPECT_EQ(Boxes("You have selected to perform Tandry operations via the network.\nNo users are "
                  "currently configured to use this PC as\ntheir Primary PC. Please select a "
                  "user from the Network\ntab within Setup."),
            1);
  ExpectCountersDown();
}

TEST_F(CommandsTest, TheAboutBoxOpensAndLeavesNoCountBehind) {
  Start();
  headless().Clear();
  app_->OnMenuCommand(57664);
  ASSERT_EQ(headless().record().size(), 1u);
  EXPECT_EQ(headless().record()[0].templateId, IDD_ABOUT);
  ExpectCountersDown();
}

// A name counts when ttyS, ttyUSB or ttyACM is followed by digits and nothing else. So "ttyS12"
// passes, while "ttyS" has no number, "tty0" has no kind and "ttyUSB0x" goes on after its number.
TEST(SerialDeviceNames, OnlyTheSerialKindsCount) {
  for (const char* yes : {"ttyS0", "ttyS12", "ttyUSB0", "ttyACM3"})
    EXPECT_TRUE(app::IsSerialDeviceName(yes)) << yes;
  for (const char* no :
       {"ttyS", "ttyUSB", "tty0", "ttyUSB0x", "sda", "ttyACM-1", "pts", "ttyS0.lock"})
    EXPECT_FALSE(app::IsSerialDeviceName(no)) << no;
}

TEST_F(CommandsTest, ADeviceThatAppearsAndGoesIsScannedAndTheCradleTransportMadeAgain) {
  // A plain folder stands in for the device folder, so creating or deleting a file in it plays the
  // part of plugging in or pulling out. It is named before Start because the manager takes it up
  // there.
  deviceFolder_ = platform::JoinPath(home_.path(), "dev");
  ASSERT_TRUE(platform::MakeDirs(deviceFolder_, 0700));
  Start(/*local=*/true);
  ASSERT_NE(Direct(), nullptr);
  const auto made = [&] { return std::count(factory_.made.begin(), factory_.made.end(), "local"); };
  const long before = made();
  const auto waitFor = [&](const std::string& event) {
    for (int i = 0; i < 100 && !Happened(event); ++i) loop_.RunOnce(50);
    return Happened(event);
  };
  const std::string device = platform::JoinPath(deviceFolder_, "ttyUSB0");
  // Created before the serial device: if this name were taken for one, it would cause a scan of
  // its own and the count below could be 2.
  std::ofstream(platform::JoinPath(deviceFolder_, "sda1")).put('x');
  std::ofstream(device).put('x');
  ASSERT_TRUE(waitFor("scan 1"));
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "scan 1"), 1);
  // The next tick makes the cradle transport again, on the new port.
  for (int i = 0; i < 40 && made() == before; ++i) loop_.RunOnce(50);
  EXPECT_EQ(made(), before + 1);
  char port[256] = {};
  // Passes the size of the buffer in, so it must be set before each call.
  int32_t size = sizeof port;
  ASSERT_EQ(GetPortName(CONDREG_PORT_DIRECT, port, &size), CONDREG_OK);
  EXPECT_EQ(std::string(port), device);

  ASSERT_EQ(unlink(device.c_str()), 0);
  ASSERT_TRUE(waitFor("rescan"));
  for (int i = 0; i < 40 && made() == before + 1; ++i) loop_.RunOnce(50);
  // One more than after the arrival, so the removal too leads to one new transport and not
  // several.
  EXPECT_EQ(made(), before + 2);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(CommandsTest, ThePortAUsbCradleTookIsGivenBackWhenItGoesAndTheStartPortIsCurrentAgain) {
  deviceFolder_ = platform::JoinPath(home_.path(), "dev");
  ASSERT_TRUE(platform::MakeDirs(deviceFolder_, 0700));
  const std::string onBoard = platform::JoinPath(deviceFolder_, "ttyS0");
  const std::string usb = platform::JoinPath(deviceFolder_, "ttyUSB0");
  std::ofstream(onBoard).put('x');
  // Set before Start, so that the manager finds the on-board port both present and in use by the
  // cradle.
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, onBoard.c_str()), CONDREG_OK);
  app::CTandryApp& app = Start(/*local=*/true);
  EXPECT_EQ(app.serialDevices().current().portName, onBoard);
  // Asks for the configured port afresh on each call and gives an empty text when there is none,
  // so it can be polled while the loop runs.
  const auto cradlePort = [] {
    char port[256] = {};
    int32_t size = sizeof port;
    return GetPortName(CONDREG_PORT_DIRECT, port, &size) == CONDREG_OK ? std::string(port) : "";
  };
  const auto runUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) loop_.RunOnce(50);
    return done();
  };

  std::ofstream(usb).put('x');
  // The port setting is waited for and the device list checked after it; the two must agree on the
  // USB port.
  ASSERT_TRUE(runUntil([&] { return cradlePort() == usb; }));
  EXPECT_EQ(app.serialDevices().current().portName, usb);

  ASSERT_EQ(unlink(usb.c_str()), 0);
  // The manager has to remember the port that the USB device displaced, since by now the setting
  // itself names the USB port.
  ASSERT_TRUE(runUntil([&] { return cradlePort() == onBoard; }));
  EXPECT_EQ(app.serialDevices().current().portName, onBoard);
  EXPECT_EQ(app.serialDevices().devices().size(), 1u);
}

TEST_F(CommandsTest, ADeviceThatWasNotTheCradlesGoesWithoutTheTransportsBeingMadeAgain) {
  deviceFolder_ = platform::JoinPath(home_.path(), "dev");
  ASSERT_TRUE(platform::MakeDirs(deviceFolder_, 0700));
  const std::string usb = platform::JoinPath(deviceFolder_, "ttyUSB3");
  // Present before Start, so it is found by the first stock-taking and not as an arrival. It
  // becomes the current device, but the cradle's port setting is not moved to it.
  std::ofstream(usb).put('x');
  app::CTandryApp& app = Start(/*local=*/true);
  ASSERT_EQ(app.serialDevices().current().portName, usb);  // stock taken, the cradle kept its port
  const long made = std::count(factory_.made.begin(), factory_.made.end(), "local");
  ASSERT_EQ(unlink(usb.c_str()), 0);
  for (int i = 0; i < 100 && !Happened("rescan"); ++i) loop_.RunOnce(50);
  ASSERT_TRUE(Happened("rescan"));
  // A few more turns, so that a transport wrongly put down for remaking would have been made by
  // the time of the count.
  for (int i = 0; i < 6; ++i) loop_.RunOnce(50);
  EXPECT_EQ(app.serialDevices().current().portName, "");
  EXPECT_EQ(std::count(factory_.made.begin(), factory_.made.end(), "local"), made);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// Covers the hidden start, the hiding on minimise and on the menu's Hide, and where the window's
// line of text is drawn.
TEST_F(CommandsTest, MinimisingOrHideHidesTheMainWindowAndItsLineIsCentred) {
  app::CTandryApp& app = Start();
  app::MainWindow* frame = app.mainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->visible());  // created hidden
  const struct {
    uint32_t sizeKind;
    bool visibleAfter;
  } sizes[] = {{0, true}, {2, true}, {app::SIZE_MINIMIZED, false}};
  for (const auto& c : sizes) {
    // Shown again for each row, so that one row's result cannot pass for the next one's.
    frame->Show(true);
    platform::SendMessage(frame->hwnd(), app::WM_SIZE, c.sizeKind, 0);
    EXPECT_EQ(frame->visible(), c.visibleAfter) << c.sizeKind;
  }
  frame->Show(true);
  app.OnMenuCommand(32771);
  EXPECT_FALSE(frame->visible());
  ExpectCountersDown();

  headless().SetTextHeight(15);
  const app::MainWindowPainting painting =
      app::PaintMainWindow("Press the Tandry button on the cradle to begin synchronization",
                           platform::ui::Rect{0, 0, 262, 73});
  // The text takes two lines of 15 in the 262 wide area, which leaves 43 of the 73; half of that
  // is 21.5, cut down to 21.
  EXPECT_EQ(painting.top, 21);  // (73 - 2 * 15) / 2
  EXPECT_EQ(painting.font.face, "MS Sans Serif");
  EXPECT_EQ(painting.font.height, -12);
  EXPECT_EQ(painting.font.weight, 900);
  EXPECT_TRUE(painting.centredAcross);
  EXPECT_TRUE(painting.transparentBackground);
  EXPECT_EQ(app::MainWindow::kFrame.width(), 270);
  EXPECT_EQ(app::MainWindow::kFrame.height(), 100);
}

}  // namespace
}  // namespace apptest
