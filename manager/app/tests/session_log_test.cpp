// The session log of the application object: error lines, the copy to the
// handheld, where the log is saved, the dialogs after a session and the
// cancel command.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "manager/app/tests/session_test_support.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "manager/session/session_status.h"
#include "platform/files/paths.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "platform/ui/toolkit/toolkit_resources.h"
#include "tests/handheld/commands/wire.h"

namespace app {
// Puts the app straight into states that otherwise need a whole session or a timed-out prompt. The
// pointers are only stored: the caller keeps the user or dialog alive, or sets null again first.
struct SessionLogTestAccess {
  static void SetCurrentUser(CTandryApp& app, CUser* user) { app.currentUser_ = user; }
  static void SetUsersDialog(CTandryApp& app, CUsersDlg* dialog) { app.usersDialog_ = dialog; }
  static void SetDebugLevel(CTandryApp& app, uint32_t level) { app.debugLevel_ = level; }
  static void SetCancel(CTandryApp& app) { app.cancel_ = true; }
  static void SetPromptTimedOut(CTandryApp& app) { app.promptTimedOut_ = true; }
};
}  // namespace app

namespace apptest {
namespace {

using app::SessionLogTestAccess;
using platform::ui::Answer;

// A file that cannot be opened gives an empty string, so a search in the result fails in the check
// and not here. Binary mode keeps line ends as they are on disk.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Characters that change along the text, so that a piece out of place shows.
std::string Patterned(size_t length) {
  std::string text;
  // The step of 7 runs through all 26 letters, and i / 26 shifts each following run by one, so the
  // text repeats only after 676 characters. Pieces of 256 therefore start differently: index 0
  // gives a, index 256 gives h and index 512 gives p.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

// Calls the app's log methods one at a time, with the state a session would have set up. The
// session status is shared by the whole process, so it is reset on both sides of each test; a
// fatal flag left standing would change the dialogs of the next one.
class SessionLogTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    SessionStatus().Reset();
  }
  void TearDown() override {
    SessionStatus().Reset();
    SessionTest::TearDown();
  }

  // A session as RunSession has it when the log is copied.
  app::CTandryApp& StartSession() {
    app::CTandryApp& app = StartApp();
    OpenSync(Network());
    // CopyLogToHandheld goes by this flag and not by the transport, so it has to be set in
    // addition to opening the session. The log is opened last, and lines written after that are
    // the ones to copy.
    SessionStatus().m_bSessionOpen = 1;
    EXPECT_EQ(app.OpenSessionLog(), 0);
    return app;
  }

  // The texts the handheld received in log entry commands since command n.
  std::vector<std::string> LogPiecesSince(uint32_t n) const {
    // The argument is a count taken from CommandsReceived, which is also the index of the first
    // later request: after 3 commands the search starts at index 3, the fourth.
    std::vector<std::string> pieces;
    const std::vector<testsupport::Bytes> requests = layer.Requests();
    for (size_t i = n; i < requests.size(); ++i) {
      handheld::Request request;
      // Other commands and requests that do not parse are passed over, so the result holds log
      // texts alone, in the order they were sent.
      if (!handheld::ParseRequest(requests[i], &request) || request.command != 0x2A) continue;
      const handheld::Argument* text = request.Find(0x20);
      if (!text) continue;
      const auto* bytes = reinterpret_cast<const char*>(text->data.data());
      // The text ends at its zero byte if it has one. The argument's size bounds the search, so a
      // piece without a terminator is not read past its end.
      pieces.emplace_back(bytes, strnlen(bytes, text->data.size()));
    }
    return pieces;
  }

  // The returned path ends in a separator, so file and folder names are appended to it directly.
  std::string Base() const { return app_->userMgr()->GetBaseDirectory(); }

  // Hides the fixture's version with three arguments. This one works on the running app's user
  // manager, so StartApp has to come first. The manager takes over the new user, and the pointer
  // returned is the manager's own, valid only as long as the app.
  CUser* AddAccount(const std::string& name) {
    EXPECT_EQ(app_->userMgr()->AddUser(std::make_unique<CUser>(name, 0)), kUserMgrOk);
    CUser* account = nullptr;
    EXPECT_EQ(app_->userMgr()->FindByName(name, account), kUserMgrOk);
    return account;
  }

  // Gives the first message box shown, or null if there was none. The pointer leads into the
  // recorded list, so it must not be used after that list is cleared.
  const platform::ui::ShownDialog* Box() const {
    for (const auto& d : headless().record())
      if (d.kind == platform::ui::DialogKind::kMessageBox) return &d;
    return nullptr;
  }
};

// --- Error lines.

struct ErrorLineCase {
  SyncResult code;
  const char* line;
};

// The class comes from the low 16 bits: 1000 to 1FFF is Conduit, 2000 upwards Communications and
// 4000 to 4FFF Protocol, while the other values listed, such as FFF, 3000 and 5000, give Tandry.
// The number in brackets is that low word in hex without leading zeros, so -1 appears as FFFF and
// 1 as 1.
TEST_F(SessionLogTest, ErrorLinesCarryTheClassOfTheLowWordAndTheTextOfTheFullCode) {
  const ErrorLineCase cases[] = {
      {0x10002005, "Communications Error: Unknown error.  (2005)"},
      {0x00000001, "Tandry Error: Unknown error.  (1)"},
      {0x00003000, "Tandry Error: Unknown error.  (3000)"},
      {0x00000FFF, "Tandry Error: Unknown error.  (FFF)"},
      {0x00005000, "Tandry Error: Unknown error.  (5000)"},
      {-1, "Tandry Error: Unknown error.  (FFFF)"},
      {0x00001001, "Conduit Error: No remote categories.  (1001)"},
      {0x0000100A, "Conduit Error: Raw record allocate.  (100A)"},
      {0x00001FFF, "Conduit Error: Unknown error.  (1FFF)"},
      {0x00002000, "Communications Error: Unknown error.  (2000)"},
      {0x00004003, "Protocol Error: Handheld file not found.  (4003)"},
      {0x00004001, "Protocol Error: Unknown error.  (4001)"},
      {0x00004005, "Protocol Error: Unknown error.  (4005)"},
      {0x00004FFF, "Protocol Error: Unknown error.  (4FFF)"},
      // The table is keyed by the whole code: the fatal bit makes another code.
      {0x10001001, "Conduit Error: Unknown error.  (1001)"},
      {0x10004014, "Protocol Error: Unknown error.  (4014)"},
      {0x00004403, "Protocol Error: Unknown error.  (4403)"},
      {0x10004403, "Protocol Error: Too many files.  (4403)"},
      {0x10004405, "Protocol Error: Handheld canceled synchronization.  (4405)"},
      {0x10006410, "Tandry Error: Connection is lost  (6410)"},
      {0x10008001, "Tandry Error: Tandry operation canceled.  (8001)"},
      {0x00008001, "Tandry Error: Unknown error.  (8001)"},
      {0x1000800B, "Tandry Error: Failed to provide correct handheld password.  (800B)"},
      {0x1000800C, "Tandry Error: Unknown error.  (800C)"},
      {0x10008040, "Tandry Error: Unknown error.  (8040)"},
      {0x10008009,
       "Tandry Error: \nAn application failed to respond to a\nTandry notification. Please check "
       "the Vorn Desktop for details.  (8009)"},
  };
  app::CTandryApp& app = StartApp();
  for (const ErrorLineCase& c : cases) {
    log.clear();
    app.LogError(c.code);
    // One call makes one log entry, even for the 8009 text, which has line breaks in it.
    ASSERT_EQ(log.size(), 1u) << std::hex << c.code;
    EXPECT_EQ(log[0].text, c.line) << std::hex << c.code;
    EXPECT_EQ(log[0].activity, kLogPlain);
    EXPECT_EQ(log[0].flag, 0);
  }
}

// The return value says whether the result is fatal. Zero is not logged at all, 0x4003 is logged
// but not fatal, and 0x10006410 has the fatal bit 0x10000000, so it also sets the flag in the
// session status.
TEST_F(SessionLogTest, RecordResultLogsNonZeroResultsAndNotesFatalOnes) {
  app::CTandryApp& app = StartApp();
  EXPECT_FALSE(app.RecordResult(0));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(SessionStatus().m_bFatalSeen, 0);

  EXPECT_FALSE(app.RecordResult(0x4003));
  EXPECT_EQ(LogTexts(),
            std::vector<std::string>{"Protocol Error: Handheld file not found.  (4003)"});
  EXPECT_EQ(SessionStatus().m_bFatalSeen, 0);

  EXPECT_TRUE(app.RecordResult(0x10006410));
  EXPECT_EQ(SessionStatus().m_bFatalSeen, 1);
  EXPECT_TRUE(Logged("Tandry Error: Connection is lost  (6410)"));
}

TEST_F(SessionLogTest, HandheldCancelShowsInTheProgressWindowUnlessThePcCancelled) {
  for (bool pcCancelled : {false, true}) {
    app::CTandryApp& app = StartApp();
    app.ShowProgressWindow();
    app.SetProgressStatus("Synchronizing");
    app.SetProgressIndicator(2);
    // The animation has to be running here, or a counter of zero further down would not show that
    // the cancel stopped it.
    ASSERT_NE(app.progressWindow()->animationCounter(), 0);
    if (pcCancelled) SessionLogTestAccess::SetCancel(app);

    // The result counts as fatal in both passes. The PC's own cancel only keeps it from changing
    // the window, whose text and animation then stay as they were.
    EXPECT_TRUE(app.RecordResult(0x10004405));
    const platform::ui::Control* status = app.progressWindow()->FindControl(10030);
    ASSERT_NE(status, nullptr);
    if (pcCancelled) {
      EXPECT_EQ(status->text, "Synchronizing");
      EXPECT_NE(app.progressWindow()->animationCounter(), 0);
    } else {
      EXPECT_EQ(status->text, "Handheld canceled synchronization.");
      EXPECT_EQ(app.progressWindow()->animationCounter(), 0);
    }
    app.CloseProgressWindow();
    app_.reset();
  }
}

// --- The copy to the handheld.

struct PieceCase {
  size_t length;
  std::vector<size_t> pieces;
};

// The log goes out in pieces of 256 characters and a shorter rest: 600 is 256 + 256 + 88. An exact
// multiple such as 512 gets no empty last piece, and an empty log sends nothing. The limit of 2047
// is seven full pieces, 1792 characters, and one of 255.
TEST_F(SessionLogTest, LogReachesTheHandheldInPiecesThatTogetherAreTheText) {
  const PieceCase cases[] = {
      {600, {256, 256, 88}},
      {512, {256, 256}},
      {1, {1}},
      {0, {}},
      {2047, {256, 256, 256, 256, 256, 256, 256, 255}},
      {3000, {256, 256, 256, 256, 256, 256, 256, 255}},  // cut to 2047
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.length);
    model.log.clear();
    app::CTandryApp& app = StartSession();
    const std::string text = Patterned(c.length);
    // For length 0 no line is written at all, so the log stays empty instead of holding an empty
    // line.
    if (!text.empty()) LogWriteLine(text.c_str(), kLogPlain, 0);
    // Opening the session has already sent commands; the count taken here keeps them out of the
    // pieces.
    const uint32_t before = layer.CommandsReceived();

    EXPECT_EQ(app.CopyLogToHandheld(), 0);
    std::vector<size_t> lengths;
    for (const std::string& piece : LogPiecesSince(before)) lengths.push_back(piece.size());
    EXPECT_EQ(lengths, c.pieces);
    EXPECT_EQ(model.log, text.substr(0, 2047));
    // Runs the whole fixture again, so the next length starts without an open session or log. The
    // last pass ends with SetUp, which the framework's own TearDown then matches.
    TearDown();
    SetUp();
  }
}

TEST_F(SessionLogTest, AFullHandheldLogStopsTheCopyAndIsNoted) {
  app::CTandryApp& app = StartSession();
  const std::string text = Patterned(600);
  LogWriteLine(text.c_str(), kLogPlain, 0);
  const uint32_t before = layer.CommandsReceived();
  // The copy sends one command per piece, so before + 2 is the second piece. The first 256
  // characters have arrived by then and stay in the handheld's log, and the third piece, of 88, is
  // not sent.
  layer.AddFault(handheld::Fault::Error(before + 2, handheld::kErrNoSpace));

  EXPECT_EQ(app.CopyLogToHandheld(), SR_NO_SPACE);
  EXPECT_EQ(SessionStatus().m_bHHLogFull, 1);
  EXPECT_EQ(layer.CommandsReceived(), before + 2);
  EXPECT_EQ(model.log, text.substr(0, 256));
}

TEST_F(SessionLogTest, AnotherFailureStopsTheCopyWithoutMarkingTheLogFull) {
  app::CTandryApp& app = StartSession();
  LogWriteLine(Patterned(600).c_str(), kLogPlain, 0);
  const uint32_t before = layer.CommandsReceived();
  // Here the first piece fails, so the handheld's log stays empty. Only the no-space error may
  // mark the log as full; other errors just end the copy.
  layer.AddFault(handheld::Fault::Error(before + 1, handheld::kErrMemory));

  EXPECT_NE(app.CopyLogToHandheld(), 0);
  EXPECT_EQ(SessionStatus().m_bHHLogFull, 0);
  EXPECT_EQ(layer.CommandsReceived(), before + 1);
  EXPECT_EQ(model.log, "");
}

TEST_F(SessionLogTest, NothingIsCopiedOutsideASession) {
  app::CTandryApp& app = StartSession();
  LogWriteLine("a line", kLogPlain, 0);
  // The connection itself is still open, so the cleared flag alone is what keeps the copy from
  // sending. That counts as success, not as an error.
  SessionStatus().m_bSessionOpen = 0;
  const uint32_t before = layer.CommandsReceived();
  EXPECT_EQ(app.CopyLogToHandheld(), 0);
  EXPECT_EQ(layer.CommandsReceived(), before);
  EXPECT_EQ(model.log, "");
}

TEST_F(SessionLogTest, PerCentSignsInTheLogReachTheHandheldAsThemselves) {
  app::CTandryApp& app = StartSession();
  // If this text were used as a printf format, %s would read an argument that was not passed and
  // %n would write through one.
  const std::string text = "User %s has 100% and %n%n%n";
  LogWriteLine(text.c_str(), kLogPlain, 0);
  EXPECT_EQ(app.CopyLogToHandheld(), 0);
  EXPECT_EQ(model.log, text);
}

// --- Where the log is saved.

TEST_F(SessionLogTest, AnAccountsLogGoesIntoItsFolder) {
  app::CTandryApp& app = StartApp();
  CUser* account = AddAccount("Ann Smith");
  ASSERT_NE(account, nullptr);
  // The current user decides where the log goes; having the account in the user manager is not
  // enough.
  SessionLogTestAccess::SetCurrentUser(app, account);
  ASSERT_EQ(app.OpenSessionLog(), 0);
  LogWriteLine("the line saved", kLogPlain, 0);

  const std::string path = app.SaveSessionLog();
  EXPECT_EQ(path, Base() + account->GetDirectory() + "/Tandry.Log");
  EXPECT_NE(ReadWhole(path).find("the line saved"), std::string::npos);
}

TEST_F(SessionLogTest, AStoredFolderWithBackslashesIsFollowed) {
  app::CTandryApp& app = StartApp();
  CUser* account = AddAccount("Ann Smith");
  // The folder is made with forward slashes and stored in the account with a backslash, so the
  // save succeeds only if the backslash is taken as a separator. Without an existing folder the
  // log would go to the default file.
  ASSERT_TRUE(platform::MakeDirs(Base() + "Sub/Ann"));
  account->SetDirectory("Sub\\Ann");
  SessionLogTestAccess::SetCurrentUser(app, account);
  ASSERT_EQ(app.OpenSessionLog(), 0);

  const std::string path = app.SaveSessionLog();
  EXPECT_EQ(path, Base() + "Sub/Ann/Tandry.Log");
  EXPECT_TRUE(platform::FileExists(path));
}

TEST_F(SessionLogTest, ALogThatCannotGoIntoTheAccountsFolderGoesToTheDefaultFile) {
  app::CTandryApp& app = StartApp();
  CUser* account = AddAccount("Ann Smith");
  // The save does not create a missing account folder. It falls back to the default file, and the
  // lines already written go along.
  account->SetDirectory("NoSuchFolder");
  SessionLogTestAccess::SetCurrentUser(app, account);
  ASSERT_EQ(app.OpenSessionLog(), 0);
  LogWriteLine("kept line", kLogPlain, 0);

  const std::string path = app.SaveSessionLog();
  EXPECT_EQ(path, LogGetDefaultFileName());
  EXPECT_NE(ReadWhole(path).find("kept line"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(Base() + "NoSuchFolder/Tandry.Log"));
}

// Either debug level, 0x01 or 0x02, outranks the account's folder, although that folder is usable
// here.
TEST_F(SessionLogTest, DebugLevelPutsTheLogIntoTheBaseDirectory) {
  for (uint32_t level : {0x01u, 0x02u}) {
    app::CTandryApp& app = StartApp();
    CUser* account = AddAccount("Ann Smith");
    SessionLogTestAccess::SetCurrentUser(app, account);
    SessionLogTestAccess::SetDebugLevel(app, level);
    ASSERT_EQ(app.OpenSessionLog(), 0);
    const std::string path = app.SaveSessionLog();
    EXPECT_EQ(path, Base() + "Tandry.Log") << level;
    EXPECT_TRUE(platform::FileExists(path));
    // Removed so that the second level has to write the file itself and cannot be satisfied by the
    // one from the first.
    std::filesystem::remove(path);
    app_.reset();
  }
}

// Without an account the -c switch decides between two places: with it the log goes to the base
// directory, without it to the default file, as the next test shows.
TEST_F(SessionLogTest, UserNameOnlyWithoutAnAccountSavesIntoTheBaseDirectory) {
  app::CTandryApp& app = StartApp({"-c"});
  ASSERT_TRUE(app.userNameOnly());
  ASSERT_EQ(app.OpenSessionLog(), 0);
  const std::string path = app.SaveSessionLog();
  EXPECT_EQ(path, Base() + "Tandry.Log");
  EXPECT_TRUE(platform::FileExists(path));
}

TEST_F(SessionLogTest, WithoutAnAccountTheLogGoesToTheDefaultFile) {
  app::CTandryApp& app = StartApp();
  ASSERT_EQ(app.OpenSessionLog(), 0);
  LogWriteLine("default line", kLogPlain, 0);
  const std::string path = app.SaveSessionLog();
  EXPECT_EQ(path, LogGetDefaultFileName());
  EXPECT_NE(ReadWhole(path).find("default line"), std::string::npos);
}

TEST_F(SessionLogTest, AnAccountFolderLeadingOutOfTheBaseIsNotWrittenTo) {
  app::CTandryApp& app = StartApp();
  CUser* account = AddAccount("Ann Smith");
  // This folder exists, so for the absolute and the relative path a missing folder cannot be the
  // reason why the log goes elsewhere.
  const std::string outside = home_.path() + "/outside";
  ASSERT_TRUE(platform::MakeDirs(outside));
  const std::string relative = platform::JoinPath(
      std::filesystem::relative(outside, Base()).string(), "");  // "../../outside"
  ASSERT_NE(relative.find(".."), std::string::npos);
  // Three ways out of the base: an absolute path, a relative one that climbs, and one that climbs
  // only once its backslashes are read as separators. The check therefore has to come after that
  // conversion.
  for (const std::string& folder : {outside, relative, std::string("Sub\\..\\..\\outside")}) {
    SCOPED_TRACE(folder);
    account->SetDirectory(folder);
    SessionLogTestAccess::SetCurrentUser(app, account);
    ASSERT_EQ(app.OpenSessionLog(), 0);
    const std::string path = app.SaveSessionLog();
    EXPECT_EQ(path, LogGetDefaultFileName());
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_FALSE(platform::FileExists(outside + "/Tandry.Log"));
    // The log is opened again in each pass, so it is closed here first.
    app.CloseSessionLog();
  }
}

// --- The dialogs after a session.

TEST_F(SessionLogTest, AFatalResultShowsTheInterruptedDialog) {
  app::CTandryApp& app = StartApp({}, true);
  app.ShowProgressWindow();
  // Removes the progress window from the record, so that Shown() lists only what follows. It has
  // to come after ShowProgressWindow for that.
  headless().Clear();
  SessionStatus().m_bFatalSeen = 1;
  // There are problems as well as a fatal result, and only the interrupted dialog appears: it
  // takes the place of the problem dialog and uses up the count.
  app.AddSessionProblems(2);
  headless().SetScript({Answer::Press(platform::ui::IDOK)});

  app.ShowSessionProblems("/some/Tandry.Log", 0x10006410);
  EXPECT_EQ(Shown(), std::vector<int>{platform::ui::IDD_INTERRUPTED});
  EXPECT_EQ(app.sessionProblems(), 0);
  EXPECT_EQ(app.progressWindow(), nullptr);
  EXPECT_EQ(app.modalCount(), 0);
}

// Covers three reasons why a fatal result is not worth the interrupted dialog, each with and
// without problems. The problem dialog is not held back by them and still appears when the count
// is 1.
TEST_F(SessionLogTest, ACancelledOrTimedOutSessionShowsNoFatalDialog) {
  enum class Why { kCancelFlag, kCancelResult, kPromptTimedOut };
  for (Why why : {Why::kCancelFlag, Why::kCancelResult, Why::kPromptTimedOut}) {
    for (int32_t problems : {0, 1}) {
      // Packs both loop values into one number: 21 is the timed-out prompt with one problem.
      SCOPED_TRACE(static_cast<int>(why) * 10 + problems);
      headless().Clear();
      app::CTandryApp& app = StartApp({}, true);
      // The fatal flag is set in every pass, so it is the reason chosen below that holds the
      // dialog back.
      SessionStatus().m_bFatalSeen = 1;
      app.AddSessionProblems(problems);
      SyncResult result = 0x10006410;
      if (why == Why::kCancelFlag) SessionLogTestAccess::SetCancel(app);
      // Here the cancel shows only in the result code; the app's own cancel flag stays unset.
      if (why == Why::kCancelResult) result = 0x10008001;
      if (why == Why::kPromptTimedOut) SessionLogTestAccess::SetPromptTimedOut(app);
      headless().SetScript({Answer::Press(platform::ui::IDOK)});

      app.ShowSessionProblems("/some/Tandry.Log", result);
      EXPECT_EQ(Shown(),
                problems ? std::vector<int>{platform::ui::IDD_PROBLEM} : std::vector<int>{});
      EXPECT_EQ(app.modalCount(), 0);
      app_.reset();
    }
  }
}

TEST_F(SessionLogTest, ProblemsOfferTheLogDialog) {
  app::CTandryApp& app = StartApp({}, true);
  app.ShowProgressWindow();
  headless().Clear();
  app.AddSessionProblems(3);
  // View Log closes the problem dialog and opens the log dialog after it. The progress window has
  // to be gone and the modal count back at zero once both have ended.
  headless().SetScript({Answer::Press(platform::ui::IDC_VIEW_LOG)});

  app.ShowSessionProblems("/some/Tandry.Log", 0);
  EXPECT_EQ(Shown(), (std::vector<int>{platform::ui::IDD_PROBLEM, IDD_LOG}));
  EXPECT_EQ(app.progressWindow(), nullptr);
  EXPECT_EQ(app.modalCount(), 0);
}

// The local connection and a path are both given, so it is the zero count and the clean result
// that keep the dialogs away.
TEST_F(SessionLogTest, NoProblemsShowNothing) {
  app::CTandryApp& app = StartApp({}, true);
  app.ShowSessionProblems("/some/Tandry.Log", 0);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(SessionLogTest, NoFatalDialogWithoutTheLocalConnectionOrAPath) {
  for (bool local : {false, true}) {
    headless().Clear();
    app::CTandryApp& app = StartApp({}, local);
    app.AddSessionProblems(1);
    // Each pass lacks one condition: the first has a path but no local connection, the second has
    // the connection but an empty path. The problem count is cleared even though nothing is shown.
    app.ShowFatalErrorDialog(local ? "" : "/some/Tandry.Log");
    EXPECT_TRUE(Shown().empty()) << local;
    EXPECT_EQ(app.sessionProblems(), 0);
    app_.reset();
  }
}

TEST_F(SessionLogTest, TheFatalDialogsViewLogShowsTheFile) {
  app::CTandryApp& app = StartApp({}, true);
  const std::string path = home_.path() + "/Tandry.Log";
  // The temporary stream is closed at the end of this statement, so both lines are on disk before
  // the dialog reads them.
  std::ofstream(path) << "line one\nline two\n";
  headless().SetScript({Answer::Press(platform::ui::IDC_VIEW_LOG)});

  app.ShowFatalErrorDialog(path);
  EXPECT_EQ(Shown(), (std::vector<int>{platform::ui::IDD_INTERRUPTED, IDD_LOG_VIEW}));
  EXPECT_EQ(Box(), nullptr);
  EXPECT_EQ(app.modalCount(), 0);
}

TEST_F(SessionLogTest, AMissingLogFileIsNamedInABox) {
  app::CTandryApp& app = StartApp({}, true);
  // The path is data: its per-cent signs are not placeholders.
  const std::string path = home_.path() + "/100%s %1 gone/Tandry.Log";
  headless().SetScript({Answer::Press(platform::ui::IDC_VIEW_LOG)});

  app.ShowFatalErrorDialog(path);
  const platform::ui::ShownDialog* box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "The log file " + path + " cannot be found.");
  EXPECT_NE(box->flags & platform::ui::MB_ICONINFORMATION, 0u);
  // The box comes after the interrupted dialog, as the answer to its View Log button, and does not
  // replace it.
  EXPECT_EQ(Shown().front(), platform::ui::IDD_INTERRUPTED);
  EXPECT_EQ(app.modalCount(), 0);
}

TEST_F(SessionLogTest, ALogFileThatIsNotARegularFileIsNotRead) {
  app::CTandryApp& app = StartApp({}, true);
  // The path exists but is a folder, so a mere test for existence would let it through. It gets
  // the same message as a missing file.
  const std::string path = home_.path() + "/a folder";
  ASSERT_TRUE(platform::MakeDirs(path));
  headless().SetScript({Answer::Press(platform::ui::IDC_VIEW_LOG)});

  app.ShowFatalErrorDialog(path);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->text, "The log file " + path + " cannot be found.");
}

TEST_F(SessionLogTest, ALogFileTooLargeToViewIsNotRead) {
  app::CTandryApp& app = StartApp({}, true);
  const std::string path = home_.path() + "/Tandry.Log";
  // 1,048,577 bytes, one more than 1 << 20. The file exists and is regular, so only its size can
  // keep it from being viewed.
  std::ofstream(path) << std::string((1u << 20) + 1, 'x');
  headless().SetScript({Answer::Press(platform::ui::IDC_VIEW_LOG)});

  app.ShowFatalErrorDialog(path);
  // The 0 is the message box, which has no dialog template; the log view does not appear.
  EXPECT_EQ(Shown(), (std::vector<int>{platform::ui::IDD_INTERRUPTED, 0}));
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(app.modalCount(), 0);
}

// --- The cancel command.

TEST_F(SessionLogTest, CancelSetsTheFlagAndTellsTheProgressWindow) {
  app::CTandryApp& app = StartApp();
  app.ShowProgressWindow();
  // Only requests the cancel: the flag is set and the window changes its text but stays open.
  // Neither -v nor a debug level is set, so nothing is logged.
  app.OnCancelSync();
  EXPECT_TRUE(app.cancelRequested());
  const platform::ui::Control* status = app.progressWindow()->FindControl(10030);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text, "Canceling - this may take 1 minute");
  EXPECT_FALSE(Logged("cancelled by the PC"));
}

TEST_F(SessionLogTest, CancelFromTheProgressWindowEndsTheOpenUsersDialog) {
  app::CTandryApp& app = StartApp();
  CUsersDlg users(app.userMgr(), "", app.mainWindow());
  users.SetDismissTime(5000);
  // The app has to know the open dialog in order to end it. The dialog lives on this function's
  // stack, so the pointer is set back to null before the function returns.
  SessionLogTestAccess::SetUsersDialog(app, &users);
  // The progress window's Cancel, arriving while the dialog waits.
  platform::PostMessage(app.mainWindow(), platform::ui::WM_COMMAND,
                        platform::ui::kProgressCancelCommand);
  // The timeout is what the dialog would meet if the cancel did not reach it. The posted command
  // is handled while DoModal pumps messages and ends the dialog as cancelled.
  headless().SetScript({Answer::TimeOut()});

  EXPECT_EQ(users.DoModal(), platform::ui::IDCANCEL);
  EXPECT_TRUE(app.cancelRequested());
  SessionLogTestAccess::SetUsersDialog(app, nullptr);
}

TEST_F(SessionLogTest, CancelIsLoggedWhenVerboseOrDebuggingWithTheLogOpen) {
  struct Case {
    bool verbose;
    uint32_t debugLevel;
    bool logOpen;
    bool logged;
  };
  // With -v the line is logged whether the log is open or not. Without it, debug bit 0x01 or 0x02
  // is needed together with an open log: 0x01 with the log closed logs nothing, and neither does
  // 0x04 with it open.
  const Case cases[] = {
      {true, 0, false, true},    {true, 0, true, true},       {false, 0x01, true, true},
      {false, 0x02, true, true}, {false, 0x01, false, false}, {false, 0x04, true, false},
      {false, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.verbose) + " " + std::to_string(c.debugLevel) + " " +
                 std::to_string(c.logOpen));
    log.clear();
    app::CTandryApp& app =
        StartApp(c.verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{});
    SessionLogTestAccess::SetDebugLevel(app, c.debugLevel);
    if (c.logOpen) {
      ASSERT_EQ(app.OpenSessionLog(), 0);
    }
    // Drops whatever the start and the opening of the log wrote, so the search sees only lines
    // from the cancel.
    log.clear();
    app.OnCancelSync();
    bool found = false;
    for (const tdlog::Line& line : log) {
      if (line.text != "The Tandry operation was cancelled by the PC") continue;
      found = true;
      EXPECT_EQ(line.flag, 0);
    }
    EXPECT_EQ(found, c.logged);
    // Closed while the app that opened it still exists, so the next case starts with the log
    // closed.
    if (c.logOpen) app.CloseSessionLog();
    app_.reset();
  }
}

}  // namespace
}  // namespace apptest
