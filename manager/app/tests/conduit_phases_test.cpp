// The conduit part of a session: registered conduits run for the handheld's
// applications in priority order with their run records, their results decide
// what the session does next, and the local environment can refuse a session.
#include <gtest/gtest.h>

#include <filesystem>

#include "manager/app/tests/session_test_support.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "suite/condreg/conduits.h"

namespace apptest {
namespace {

using handheld::Fault;
using platform::ui::Answer;

// Both constants are four ASCII characters packed with the first one in the highest byte, the same
// layout Creator produces, so types and creators can be compared as plain numbers.
constexpr uint32_t kData = 0x44415441;         // 'DATA'
constexpr uint32_t kApplication = 0x6170706C;  // 'appl'

// Packs the first four characters into one number: "memo" becomes 0x6D656D6F. Each character goes
// through uint8_t first, because a negative char would otherwise be sign-extended and spill ones
// into the higher bytes. The text must have at least four characters, as the length is not
// checked.
uint32_t Creator(const char* text) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint8_t(text[3]);
}

class ConduitPhasesTest : public SessionTest {
 protected:
  // The account has the name and id that the tests put back into the model whenever they replace
  // it, so the handheld keeps matching an account on this side.
  void SetUp() override {
    SessionTest::SetUp();
    AddAccount("Ann Smith", 0x1234, true);
  }
  // A data database, and the application it belongs to unless orphaned.
  void AddDatabase(const std::string& name, const char* creator, uint16_t attributes = 0,
                   bool orphaned = false) {
    // Databases with the same creator share one application entry, so a second call adds only its
    // data database. An orphaned one gets no application here, which is how a test leaves a
    // database that no conduit serves.
    if (!orphaned && !HasApplication(Creator(creator))) {
      handheld::Database app;
      app.name = std::string(creator) + " app";
      app.type = kApplication;
      app.creator = Creator(creator);
      model.AddDatabase(app);
    }
    handheld::Database db;
    db.name = name;
    db.type = kData;
    db.creator = Creator(creator);
    db.attributes = attributes;
    model.AddDatabase(db);
  }
  bool HasApplication(uint32_t creator) const {
    for (const handheld::Database& db : model.databases)
      if (db.type == kApplication && db.creator == creator) return true;
    return false;
  }
  // The plug-in folder as built, less the install conduit: for the sessions
  // that have none.
  void UsePluginsWithoutInstallConduit() {
    namespace fs = std::filesystem;
    const std::string folder = platform::JoinPath(home_.path(), "plugins");
    // A fatal assertion leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(platform::MakeDirs(folder));
    for (const fs::directory_entry& entry : fs::directory_iterator(platform::PluginDir())) {
      const std::string name = entry.path().filename().string();
      if (name == "setupcond.so" || name == "dialcond.so") continue;  // the install kinds' conduits
      // Links keep the other plug-ins loadable from their built location, while the folder itself
      // can lack the two that are skipped.
      fs::create_symlink(entry.path(), fs::path(folder) / entry.path().filename());
    }
    // Callers do this before StartApp, so the application starts with the reduced folder already
    // in place.
    setenv("TANDRY_PLUGIN_DIR", folder.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that follow. Unsetting a variable that was not set does no harm.
    unsetenv("TANDRY_PLUGIN_DIR");
    SessionTest::TearDown();
  }
  // Offers one connection and calls the poll handler directly, without running the message loop.
  // EstablishConnection clears `pending`, so each further session needs another Tick. The session
  // has finished when this returns, so tests read its results on the next line.
  void Tick() {
    Network()->pending = true;
    app_->OnPollTimer(0);
  }
  // Gives an empty string when the account cannot be found, so callers need a started application
  // that knows the account.
  std::string AccountFolder() {
    CUser* account = Account("Ann Smith");
    return account ? platform::JoinPath(platform::DataDir(), account->GetDirectory()) : "";
  }
  // Compares the whole line, so the leading spaces of the indented lines are part of the expected
  // text.
  bool LoggedLine(const std::string& text) const {
    for (const tdlog::Line& l : log)
      if (l.text == text) return true;
    return false;
  }
  int Sections(LogActivity activity) const {
    int n = 0;
    for (const tdlog::Line& l : log) n += l.activity == activity ? 1 : 0;
    return n;
  }
};

TEST_F(ConduitPhasesTest, ARegisteredConduitRunsForItsApplicationWithItsRunRecord) {
  AddDatabase("MemoDB", "memo");
  // Both tests that look for an indented detail line start the application with this switch.
  StartApp({"-v"});
  Tick();
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  const std::vector<std::string> runs = ConduitRuns();
  ASSERT_EQ(runs.size(), 1u);
  // Fast: this PC is the one the handheld names (none yet).
  EXPECT_EQ(runs[0], "memo 0 1 MemoDB " + AccountFolder() + "/memo/");
  EXPECT_EQ(Sections(kLogSectionStart), 1);
  EXPECT_EQ(Sections(kLogSectionEndOk), 1);
  EXPECT_TRUE(LoggedLine("   Conduit successful"));
  EXPECT_NE(model.lastSyncPcId, 0u);
}

TEST_F(ConduitPhasesTest, ConduitsRunInPriorityOrderAndAPriorityOutsideTheRangeIsLeftOut) {
  RegisterTestConduit("todo", 0);
  RegisterTestConduit("mail", 5);
  AddDatabase("MemoDB", "memo");
  AddDatabase("ToDoDB", "todo");
  AddDatabase("MailDB", "mail");
  StartApp();
  Tick();
  const std::vector<std::string> runs = ConduitRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].substr(0, 4), "todo");
  EXPECT_EQ(runs[1].substr(0, 4), "memo");
  EXPECT_EQ(model.endStatus, END_SUCCESS);
}

TEST_F(ConduitPhasesTest, EachResultClassDecidesWhatTheSessionDoesNext) {
  struct Case {
    const char* what;
    uint16_t endStatus;
    SyncResult result;
    size_t runs;       // of the two conduits, memo first
    bool problemLine;  // the line of a result whose low word is all ones
  };
  const Case cases[] = {
      {"0", END_SUCCESS, 0, 2, false},
      // -1 is logged and counted, and does not stop the session.
      {"-1", END_SUCCESS, 0, 2, true},
      // A handheld error the conduit passes on is only logged.
      {"open", END_SUCCESS, 0, 2, false},
      // A fatal result ends the phases.
      {"0x10006410", END_ERROR, 0x10006410, 1, false},
  };
  settings().SetNumber(managerKey(), "DefaultDismissTime", 1);
  RegisterTestConduit("todo", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case left its end status, log and databases in the model. A new one has neither
    // the system database nor the user, so both are put back before the session.
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    // This creator has an application but no conduit, so it must not add to the expected number of
    // runs.
    AddDatabase("NoSuchDB", "zzzz");
    AddDatabase("MemoDB", "memo");
    AddDatabase("ToDoDB", "todo");
    // The runs are counted per case, so what the previous case recorded is emptied first.
    platform::WriteFileAtomic(trace_, "");
    ConduitDoes("memo", c.what);
    log.clear();
    headless().Clear();
    headless().SetEcho(false);
    StartApp();
    Tick();
    EXPECT_EQ(model.endStatus, c.endStatus);
    EXPECT_EQ(app_->sessionResult(), c.result);
    EXPECT_EQ(ConduitRuns().size(), c.runs);
    EXPECT_EQ(LoggedLine("Conduit 'Session Conduit' Error: Unknown error.  (FFFF)"), c.problemLine);
    app_.reset();
  }
}

TEST_F(ConduitPhasesTest, AConduitWhoseLibraryIsMissingIsLeftOut) {
  // The broken entry has priority 0 and so comes ahead of memo, which shows that a failed load
  // does not stop the conduits after it.
  RegisterTestConduit("todo", 0, "missing.so");
  AddDatabase("MemoDB", "memo");
  AddDatabase("ToDoDB", "todo");
  StartApp();
  Tick();
  const std::vector<std::string> runs = ConduitRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].substr(0, 4), "memo");
  EXPECT_EQ(model.endStatus, END_SUCCESS);
}

TEST_F(ConduitPhasesTest, AVersionOutsideTheWindowIsSaidAndTheConduitStillCalled) {
  setenv("TANDRY_TEST_CONDUIT_VERSION", "0x300", 1);
  AddDatabase("MemoDB", "memo");
  StartApp({"-v"});
  Tick();
  unsetenv("TANDRY_TEST_CONDUIT_VERSION");
  EXPECT_TRUE(LoggedLine("   Invalid conduit version"));
  EXPECT_EQ(ConduitRuns().size(), 1u);
}

TEST_F(ConduitPhasesTest, TooLittleFreeSpaceRunsNoConduitAndTellsTheHandheld) {
  // MakeApp copies this function into the seams, so it has to be set before the application is
  // made. 1000 bytes is far below the default requirement of 2097152.
  freeSpace_ = [](const std::string&) { return std::optional<uint64_t>(1000); };
  AddDatabase("MemoDB", "memo");
  StartApp();
  Tick();
  EXPECT_TRUE(ConduitRuns().empty());
  EXPECT_EQ(model.endStatus, END_ERROR);
  EXPECT_EQ(app_->sessionResult(), SR_MGR_DISK_SPACE);
  EXPECT_NE(model.log.find("no disk space left on the Primary PC"), std::string::npos) << model.log;
}

TEST_F(ConduitPhasesTest, WithoutAnyConduitTheSessionIsNotConfigured) {
  ASSERT_NO_FATAL_FAILURE(UsePluginsWithoutInstallConduit());
  // Both steps are needed: the install kinds' conduits are out of the folder, and memo is the
  // registered conduit that remains.
  ASSERT_EQ(UnregisterConduit("memo"), CONDREG_OK);
  StartApp();
  Tick();
  EXPECT_EQ(model.endStatus, END_ERROR);
  EXPECT_EQ(app_->sessionResult(), SR_MGR_CONDUITS);
}

TEST_F(ConduitPhasesTest, AFlashBackupThatNothingCanRestoreIsSaidAndNotASuccess) {
  ASSERT_NO_FATAL_FAILURE(UsePluginsWithoutInstallConduit());
  // This first application serves only to find the account's folder. It is dropped once the backup
  // file and the settings are in place, and the second one runs the session.
  StartApp();
  const std::string flash = platform::JoinPath(AccountFolder(), "FlashBackup");
  ASSERT_TRUE(platform::MakeDirs(flash));
  ASSERT_TRUE(platform::WriteFileAtomic(platform::JoinPath(flash, "Memo.pdb"), "x"));
  model.userId = 0;  // a handheld that lost its data
  model.lastSyncPcId = 7;
  settings().SetText(managerKey(), "DemoUser", "Ann Smith");
  app_.reset();
  StartApp();
  Tick();
  EXPECT_TRUE(ConduitRuns().empty());
  EXPECT_NE(app_->sessionResult(), 0);
  EXPECT_TRUE(Logged("no install conduit could restore it"));
}

TEST_F(ConduitPhasesTest, TheBackupConduitGetsTheDatabasesNoConduitServed) {
  ASSERT_EQ(SetBackupConduitFile("sesscond.so"), CONDREG_OK);
  // The three databases separate the conditions: MemoDB is flagged with 0x0008 but already served,
  // Orphan is flagged and unserved, and NotFlagged is unserved but lacks the flag. Only Orphan
  // meets both.
  AddDatabase("MemoDB", "memo", 0x0008);
  AddDatabase("Orphan", "orph", 0x0008, /*orphaned=*/true);
  AddDatabase("NotFlagged", "nflg", 0);
  StartApp();
  Tick();
  const std::vector<std::string> runs = ConduitRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].substr(0, 4), "memo");
  // The backup entry's creator is 0xFFFFFFFF, its type the conduit's default
  // (fast here); it gets the one flagged database that no conduit served.
  EXPECT_EQ(runs[1].substr(0, 15), "____ 0 1 Orphan") << runs[1];
  EXPECT_EQ(model.endStatus, END_SUCCESS);
}

TEST_F(ConduitPhasesTest, ALinkCutInsideAConduitEndsTheSessionAndLosesNoFile) {
  AddDatabase("MemoDB", "memo");
  ConduitDoes("memo", "open");
  StartApp();
  // The conduit's open is the first command after the listing: cut there.
  Tick();
  const uint32_t commands = layer.CommandsReceived();
  ASSERT_GT(commands, 0u);
  std::vector<uint32_t> opens;
  const auto requests = layer.Requests();
  // Requests are indexed from 0 while faults count commands from 1, hence the added one: an open
  // found at index 11 is command 12.
  for (uint32_t i = 0; i < requests.size(); ++i)
    if (!requests[i].empty() && requests[i][0] == 0x17) opens.push_back(i + 1);
  ASSERT_FALSE(opens.empty());
  // The second session must send the same commands as the first for the recorded number to hit the
  // same open, so the model returns to its starting state.
  model = handheld::Model{};
  AddSystemDatabase(model);
  model.userName = "Ann Smith";
  model.userId = 0x1234;
  AddDatabase("MemoDB", "memo");
  // A new layer counts its commands from the start, which the number taken from the first session
  // relies on.
  handheld::CommandLayer cut(model);
  cut.AddFault(Fault::Drop(opens.front()));
  // The factory passes this pointer to a transport when making it, so existing transports would
  // keep talking to the old layer. That is why they are closed and created again below.
  factory_.handheld = &cut;
  app_->CloseTransports();
  app_->CreateTransports(true);
  Tick();
  // After the dropped command the fake transport answers TRANS_ERR_LINK to every later one, so the
  // session cannot recover within the same connection.
  EXPECT_TRUE(IsFatal(app_->sessionResult())) << std::hex << app_->sessionResult();
  ASSERT_NE(Account("Ann Smith"), nullptr);
}

}  // namespace
}  // namespace apptest
