// The entry points every record conduit shares, in this process: what runs
// for a run record, the name and the information answers, and the two ways
// of configuring through the action dialog answered by a script.
#include "conduits/shell/record_conduit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/ui_codes.h"
#include "suite/condreg/condreg.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vdcmn21/action_dialog.h"

namespace {

using platform::ui::Answer;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

// The name the to-do texts give: 10 characters, so sizeof kName, 11, is the smallest capacity that
// takes it.
constexpr char kName[] = "To Do List";

// Filled by WatchedEngine. It lives outside the engine because OpenConduit destroys the engine
// before it returns, and SetUp clears it for each test.
struct EngineSeen {
  int made = 0;
  int deleted = 0;
  ConduitCallback callback = nullptr;
  HLANG languageLibrary = nullptr;
};
EngineSeen seen;

// A real to-do engine that also notes its making, its arguments and its end; the run itself is
// CToDoEngine's.
class WatchedEngine : public CToDoEngine {
 public:
  WatchedEngine(ConduitCallback callback, const ConduitRunInfo* info, HLANG languageLibrary)
      : CToDoEngine(callback, info, languageLibrary) {
    ++seen.made;
    seen.callback = callback;
    seen.languageLibrary = languageLibrary;
  }
  ~WatchedEngine() override { ++seen.deleted; }
};

// Does nothing: OpenConduit needs a callback that is not null, and a test compares its address.
int32_t Notice(const char*) {
  return 0;
}

// Stands in for the registry with a fixed path. sizeof counts the NUL, so the path needs 29 bytes
// and the copy ends the string.
int32_t HelpBase(char* buffer, int32_t* size) {
  constexpr char kBase[] = "/usr/share/vorn/Conduits.chm";
  if (*size < static_cast<int32_t>(sizeof kBase)) return CONDREG_BUFFER_TOO_SMALL;
  std::memcpy(buffer, kBase, sizeof kBase);
  return CONDREG_OK;
}

// The initialisers and the class registration are null; only the help path is answered, which the
// help test at the end depends on.
ConduitStartup QuietStartup() {
  return ConduitStartup{nullptr, nullptr, &HelpBase, nullptr};
}

// The defaults describe a working to-do conduit. Tests pass another library to make it fail to
// open, or another number to ask for a text that does not exist.
RecordConduitSpec ToDoSpec(const char* library = "TASKLANG.DLL",
                           uint32_t nameText = kToDoNameText) {
  return RecordConduitSpec{library, nameText, &ToDoOwnTexts(), nullptr};
}

// A conduit whose engine cannot be made.
class NoEngineConduit : public CRecordConduit {
 public:
  NoEngineConduit() : CRecordConduit(ToDoSpec(), QuietStartup()) {}

 protected:
  // Null is also what RecordConduit's nothrow new gives when memory runs out.
  std::unique_ptr<CConduitEngine> CreateEngine(ConduitCallback, const ConduitRunInfo*,
                                               HLANG) override {
    return nullptr;
  }
};

// Sends the dialogs to a scripted front end and the log to a vector, and prepares a run record
// that passes the checks, for tests to use or to spoil.
class RecordConduitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    user.SetEcho(false);
    platform::ui::SetFrontEnd(&user);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line.text); });
    // Zeroed first, so that the fields not set below hold no leftover bytes.
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, "/tmp/none/");
    std::strcpy(info.localFileName, "todo.dat");
    info.remoteNames[0] = "ToDoDB";
    // Has to agree with remoteNames: a record sync is refused with a count of 0 as well as with a
    // missing first name.
    info.count = 1;
  }
  void TearDown() override {
    // The hook holds this fixture's address, so it is taken out before the fixture is destroyed.
    tdlog::SetCaptureHook({});
    platform::ui::SetFrontEnd(nullptr);
  }

  // The marked choice of the action dialog shown last, or 0.
  int MarkedChoice() const {
    if (user.record().empty()) return 0;
    for (const auto& c : user.record().back().controls) {
      // Takes the choices' ids as one run from Synchronize to Do Nothing; a control outside it is
      // passed over even when checked.
      if (c.id >= IDC_ACTION_SYNCHRONIZE && c.id <= IDC_ACTION_DO_NOTHING && c.checked) return c.id;
    }
    return 0;
  }
  // Call it only after a dialog has been shown, since back() needs a record that is not empty.
  std::string GroupText() const {
    for (const auto& c : user.record().back().controls)
      if (c.id == IDC_ACTION_GROUP) return c.text;
    return "";
  }

  platform::ui::HeadlessFrontEnd user;
  std::vector<std::string> log;
  ConduitRunInfo info;
  // Built before SetUp runs, so its start-up happens before the front end and the log hook are in
  // place.
  RecordConduit<WatchedEngine> conduit{ToDoSpec(), QuietStartup()};
};

TEST_F(RecordConduitTest, ANullCallbackRunsNothingAndLeavesTheRunRecordUnread) {
  // A run record on a page that may not be read: any look at it crashes.
  const long page = sysconf(_SC_PAGESIZE);
  // Two pages, so that fields lying beyond the first page are guarded as well.
  void* guarded = mmap(nullptr, 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guarded, MAP_FAILED);
  EXPECT_EQ(conduit.OpenConduit(nullptr, static_cast<ConduitRunInfo*>(guarded)), -1);
  munmap(guarded, 2 * page);
  EXPECT_EQ(seen.made, 0);
}

TEST_F(RecordConduitTest, AnUnsoundRunRecordIsRefusedWithALogLine) {
  // A null spoil means that no record is passed at all. The lambdas capture nothing, so they
  // convert to plain function pointers.
  struct Case {
    const char* what;
    void (*spoil)(ConduitRunInfo&);
    const char* line;
  };
  // The first four lines are CheckRunInfo's faults. The last record gets past that check, because
  // a count of 0 promises no names, and is stopped by OpenConduit's own test for record syncs.
  const Case cases[] = {
      {"no record", nullptr, "No run record"},
      {"folder", [](ConduitRunInfo& r) { std::memset(r.localFolder, 'a', sizeof r.localFolder); },
       "Run record: local folder does not end within its field"},
      {"count", [](ConduitRunInfo& r) { r.count = -1; }, "Run record: negative database count"},
      {"name", [](ConduitRunInfo& r) { r.remoteNames[0] = nullptr; },
       "Run record: a counted remote name is missing"},
      {"no name", [](ConduitRunInfo& r) { r.count = 0, r.remoteNames[0] = nullptr; },
       "Run record: no remote database name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // A fresh copy for each case, so that one fault does not carry over into the next.
    ConduitRunInfo spoilt = info;
    if (c.spoil) c.spoil(spoilt);
    EXPECT_EQ(conduit.OpenConduit(&Notice, c.spoil ? &spoilt : nullptr), -1);
    // The whole log is compared, so a second line would fail the test too.
    EXPECT_EQ(log, std::vector<std::string>{c.line});
  }
  EXPECT_EQ(seen.made, 0);
}

TEST_F(RecordConduitTest, TheEngineGetsTheCallbackAndTheOpenLanguageLibraryAndGoesAfterItsRun) {
  // The result is left unchecked: this test is about the engine's arguments and lifetime, not
  // about how the sync ends.
  conduit.OpenConduit(&Notice, &info);
  EXPECT_EQ(seen.made, 1);
  EXPECT_EQ(seen.deleted, 1);
  EXPECT_EQ(seen.callback, &Notice);
  // A null handle would make the later check meaningless, so the test stops here.
  ASSERT_NE(seen.languageLibrary, nullptr);
  // Open only for the call: its texts are gone afterwards.
  char text[64];
  EXPECT_EQ(LoadLanguageString(seen.languageLibrary, kToDoNameText, text, sizeof text), 0);
}

TEST_F(RecordConduitTest, AnEngineThatCannotBeMadeAnswersMinusOne) {
  NoEngineConduit none;
  EXPECT_EQ(none.OpenConduit(&Notice, &info), -1);
}

TEST_F(RecordConduitTest, TheNameComesWholeOrNotAtAll) {
  char buffer[80];
  // The '#' filling shows afterwards which bytes were written.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(conduit.GetConduitName(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, kName);
  // An exact fit: 10 characters and the NUL in 11 bytes.
  EXPECT_EQ(conduit.GetConduitName(buffer, sizeof kName), 0);
  EXPECT_STREQ(buffer, kName);
  std::memset(buffer, '#', sizeof buffer);
  // One byte short. CopyConduitName writes only the NUL at index 0, so index 9, the last byte
  // within the capacity of 10, keeps its '#'.
  EXPECT_EQ(conduit.GetConduitName(buffer, sizeof kName - 1), -1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[sizeof kName - 2], '#');  // nothing written beyond the capacity
  // With no room or no buffer there is nowhere to put even the NUL, so both are refused before
  // anything is written.
  EXPECT_EQ(conduit.GetConduitName(buffer, 0), -1);
  EXPECT_EQ(conduit.GetConduitName(nullptr, 80), -1);
  // Without its language library the conduit's own table names it.
  RecordConduit<WatchedEngine> unlinked{ToDoSpec("NOSUCHLANG.DLL"), QuietStartup()};
  EXPECT_EQ(unlinked.GetConduitName(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, kName);
  // Once the library is open the own table is not consulted, so a number the library has no text
  // for leaves the name empty, and an empty name is refused.
  RecordConduit<WatchedEngine> nameless{ToDoSpec("TASKLANG.DLL", 81199), QuietStartup()};
  EXPECT_EQ(nameless.GetConduitName(buffer, sizeof buffer), -1);
}

TEST_F(RecordConduitTest, InformationAnswersAndTheirChecks) {
  // Version 1 and size 80 are accepted; each spoilt copy below differs in one field, so the code
  // it draws can be put down to that field.
  ConduitInfoRequest request{};
  request.version = 1;
  request.size = 80;
  ConduitInfoRequest badVersion = request;
  badVersion.version = 2;
  ConduitInfoRequest badSize = request;
  badSize.size = 79;
  // output and size say whether that pointer is passed or null; capacity is the value behind the
  // size pointer.
  struct Case {
    const char* what;
    int32_t kind;
    const void* request;
    bool output;
    bool size;
    uint32_t capacity;
    int32_t result;
  };
  // The name needs 11 bytes, so a capacity of 5 gives CCE_NO_NAME. The version and the default
  // type are refused with sizes of 8 and 2, while 4 is accepted further down.
  const Case cases[] = {
      {"no output", INFO_NAME, &request, false, true, 80, CCE_NO_OUTPUT},
      {"no size", INFO_NAME, &request, true, false, 80, CCE_NO_SIZE},
      {"no request", INFO_NAME, nullptr, true, true, 80, CCE_NO_REQUEST},
      {"bad version", INFO_NAME, &badVersion, true, true, 80, CCE_BAD_REQUEST},
      {"bad size", INFO_NAME, &badSize, true, true, 80, CCE_BAD_REQUEST},
      {"name too long", INFO_NAME, &request, true, true, 5, CCE_NO_NAME},
      {"version size 8", INFO_MFC_VERSION, nullptr, true, true, 8, CCE_BAD_SIZE},
      {"default size 2", INFO_DEFAULT_TYPE, nullptr, true, true, 2, CCE_BAD_SIZE},
      {"kind 3", 3, nullptr, true, true, 4, CCE_UNKNOWN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t output[16];
    std::memset(output, 0xEE, sizeof output);
    uint32_t capacity = c.capacity;
    EXPECT_EQ(conduit.GetConduitInfo(static_cast<ConduitInfoKind>(c.kind), c.request,
                                     c.output ? output : nullptr, c.size ? &capacity : nullptr),
              c.result);
    // The name is left out because a refused copy still empties the buffer, which changes its
    // first byte.
    if (c.kind != INFO_NAME) {
      EXPECT_EQ(output[0], 0xEE);  // nothing written
    }
    EXPECT_EQ(capacity, c.capacity);  // never written back
  }

  char name[261] = {};
  uint32_t capacity = sizeof name;
  EXPECT_EQ(conduit.GetConduitInfo(INFO_NAME, &request, name, &capacity), 0);
  EXPECT_STREQ(name, kName);
  uint32_t word = 0;
  capacity = 4;
  EXPECT_EQ(conduit.GetConduitInfo(INFO_MFC_VERSION, nullptr, &word, &capacity), 0);
  EXPECT_EQ(word, 0x500u);
  // Set to all ones because the expected answer is 0, which a variable left at 0 would show even
  // if nothing had been written.
  word = 0xFFFFFFFF;
  EXPECT_EQ(conduit.GetConduitInfo(INFO_DEFAULT_TYPE, nullptr, &word, &capacity), 0);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(conduit.GetConduitVersion(), 0x101u);
}

TEST_F(RecordConduitTest, ConfigureMarksTheTypeShownAndWritesTheChoiceOnOk) {
  struct Case {
    int32_t shown;
    int marked;
    int32_t okWrites;  // OK without a change
  };
  // Each type goes to a dialog action and back. Slow and fast syncs share Synchronize, so OK turns
  // SYNC_SLOW into SYNC_FAST; types without a choice of their own, and even 42, are shown as Do
  // Nothing and come back as SYNC_DO_NOTHING.
  const Case cases[] = {
      {SYNC_FAST, IDC_ACTION_SYNCHRONIZE, SYNC_FAST},
      {SYNC_SLOW, IDC_ACTION_SYNCHRONIZE, SYNC_FAST},
      {SYNC_HANDHELD_OVERWRITES, IDC_ACTION_HANDHELD_OVERWRITES, SYNC_HANDHELD_OVERWRITES},
      {SYNC_DESKTOP_OVERWRITES, IDC_ACTION_DESKTOP_OVERWRITES, SYNC_DESKTOP_OVERWRITES},
      {SYNC_INSTALL, IDC_ACTION_DO_NOTHING, SYNC_DO_NOTHING},
      {SYNC_BACKUP, IDC_ACTION_DO_NOTHING, SYNC_DO_NOTHING},
      {SYNC_DO_NOTHING, IDC_ACTION_DO_NOTHING, SYNC_DO_NOTHING},
      {SYNC_PROFILE_INSTALL, IDC_ACTION_DO_NOTHING, SYNC_DO_NOTHING},
      {42, IDC_ACTION_DO_NOTHING, SYNC_DO_NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ConduitActionRecord record{};
    record.syncType = static_cast<SyncType>(c.shown);
    // Starts at 1, so the 2 expected after OK must have been written by this call.
    record.choiceFlag = 1;
    user.SetScript({Answer::Press(IDOK)});
    EXPECT_EQ(conduit.ConfigureConduit(&record), 0);
    EXPECT_EQ(MarkedChoice(), c.marked);
    EXPECT_EQ(GroupText(), kName);
    EXPECT_EQ(record.syncType, c.okWrites);
    EXPECT_EQ(record.choiceFlag, 2);  // not set as default
  }

  ConduitActionRecord record{};
  record.syncType = SYNC_FAST;
  // The presses are played in order: another choice, the default box, then OK. With the box ticked
  // the flag becomes kChoicePermanent, 1, instead of kChoiceNextSession, 2.
  user.SetScript({Answer::Press(IDC_ACTION_HANDHELD_OVERWRITES),
                  Answer::Press(IDC_ACTION_SET_AS_DEFAULT), Answer::Press(IDOK)});
  EXPECT_EQ(conduit.ConfigureConduit(&record), 0);
  EXPECT_EQ(record.syncType, SYNC_HANDHELD_OVERWRITES);
  EXPECT_EQ(record.choiceFlag, 1);
}

TEST_F(RecordConduitTest, ConfigureCancelledClearsOnlyTheFlag) {
  ConduitActionRecord record{};
  // Gives the record some content outside the two fields in question, for the comparison of the
  // whole record to cover.
  std::strcpy(record.userFolder, "/home/a/User");
  record.syncType = SYNC_DESKTOP_OVERWRITES;
  record.choiceFlag = 2;
  ConduitActionRecord expected = record;
  // ConfigureThrough clears the flag before it asks, so the 2 is lost even on Cancel, while the
  // type stays and the choice pressed before Cancel is dropped.
  expected.choiceFlag = 0;
  user.SetScript({Answer::Press(IDC_ACTION_DO_NOTHING), Answer::Press(IDCANCEL)});
  EXPECT_EQ(conduit.ConfigureConduit(&record), -1);
  EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
  // A null record is turned away before the dialog is asked for, so no script is needed.
  EXPECT_EQ(conduit.ConfigureConduit(nullptr), -1);
}

TEST_F(RecordConduitTest, CfgChecksComeFirstThenTheDialogOnTheCurrentType) {
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.permanentType = SYNC_FAST;
  // Differs from the permanent type, so that the two can be told apart after the call.
  request.currentType = SYNC_DESKTOP_OVERWRITES;
  request.chosenType = SYNC_DESKTOP_OVERWRITES;
  request.choiceFlag = 2;
  uint32_t size = 352;
  uint32_t smallSize = 351;
  ConduitConfigRequest badVersion = request;
  badVersion.version = 0;
  EXPECT_EQ(conduit.CfgConduit(0, nullptr, &size), CCE_NO_REQUEST);
  EXPECT_EQ(conduit.CfgConduit(0, &request, nullptr), CCE_NO_CONFIG_SIZE);
  // Flag and size are both wrong here and the size's code is answered, which fixes the order of
  // the checks; with the size right, the next call gets the flag's code.
  EXPECT_EQ(conduit.CfgConduit(1, &request, &smallSize), CCE_BAD_CONFIG_SIZE);
  EXPECT_EQ(conduit.CfgConduit(1, &request, &size), CCE_BAD_FLAG);
  EXPECT_EQ(conduit.CfgConduit(0, &badVersion, &size), CCE_BAD_VERSION);
  // The front end has recorded nothing, so none of the refused calls got as far as the dialog.
  EXPECT_TRUE(user.record().empty());

  user.SetScript({Answer::Press(IDC_ACTION_SYNCHRONIZE), Answer::Press(IDC_ACTION_SET_AS_DEFAULT),
                  Answer::Press(IDOK)});
  EXPECT_EQ(conduit.CfgConduit(0, &request, &size), 0);
  ASSERT_EQ(user.record().size(), 1u);
  EXPECT_EQ(user.record()[0].controls.size(), 9u);
  EXPECT_EQ(GroupText(), kName);
  EXPECT_EQ(request.chosenType, SYNC_FAST);
  EXPECT_EQ(request.choiceFlag, 1);
  // Only chosenType and choiceFlag carry the answer; the manager's own two types are left alone.
  EXPECT_EQ(request.permanentType, SYNC_FAST);
  EXPECT_EQ(request.currentType, SYNC_DESKTOP_OVERWRITES);

  // The marking comes from the current type, not the permanent one.
  request.currentType = SYNC_HANDHELD_OVERWRITES;
  request.chosenType = SYNC_HANDHELD_OVERWRITES;
  request.choiceFlag = 2;
  // Escape counts as a cancel and discards the press before it. The flag stays 2, where
  // ConfigureConduit would have left 0.
  user.SetScript({Answer::Press(IDC_ACTION_DO_NOTHING), Answer::Escape()});
  EXPECT_EQ(conduit.CfgConduit(0, &request, &size), -1);
  EXPECT_EQ(request.chosenType, SYNC_HANDHELD_OVERWRITES);
  EXPECT_EQ(request.choiceFlag, 2);
}

TEST_F(RecordConduitTest, CfgAnswersTheNameFailureWithoutADialog) {
  // The request itself passes its checks, but the open library has no text for this number, so
  // GetConduitInfo's code is returned before CfgThrough is reached.
  RecordConduit<WatchedEngine> nameless{ToDoSpec("TASKLANG.DLL", 81199), QuietStartup()};
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  uint32_t size = 352;
  EXPECT_EQ(nameless.CfgConduit(0, &request, &size), CCE_NO_NAME);
  EXPECT_TRUE(user.record().empty());
}

TEST_F(RecordConduitTest, TheDialogsHelpOpensTheConduitsHelpFile) {
  ConduitActionRecord record{};
  // Help leaves the dialog open, so the script still needs a button that closes it.
  user.SetScript({Answer::Press(IDC_ACTION_HELP), Answer::Press(IDCANCEL)});
  EXPECT_EQ(conduit.ConfigureConduit(&record), -1);
  // The handler set in AskThrough hands the dialog's context to WinHelp, which pairs it with
  // HelpBase's path, its .chm replaced by .hlp. The request stays recorded although the dialog was
  // cancelled.
  EXPECT_EQ(conduit.app().helpRequests(),
            (std::vector<ConduitHelpRequest>{{"/usr/share/vorn/Conduits.hlp", 0x2018F}}));
}

}  // namespace
