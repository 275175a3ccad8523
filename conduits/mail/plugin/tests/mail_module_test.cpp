// The plug-in's entry points in this process: the information table, the
// name, the refusals of OpenConduit, the adapter its Interface value picks
// (in any case), the "NoUnload" notice of the thunk adapter, and the
// registration of the thunk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conduits/mail/plugin/mail_module.h"
#include "suite/tdlog/tdlog.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Global because the callback is a plain function that gets only the text; the fixture clears it
// before each of its tests.
std::vector<std::string> notices;
int32_t Notice(const char* text) {
  notices.emplace_back(text);
  return 0;
}

// The defaults are a header that is accepted, so a case has to change just the field it wants
// refused.
ConduitInfoRequest Request(uint32_t version = 1, uint32_t size = 80) {
  ConduitInfoRequest r{};
  r.version = version;
  r.size = size;
  return r;
}

// The flags request, output and size decide whether the call gets a pointer or null, so each row
// can leave out one argument and check which refusal answers it.
TEST(MailConduitInfo, AnswersInTheirOrder) {
  struct Case {
    const char* what;
    ConduitInfoKind kind;
    bool request;
    ConduitInfoRequest header;
    bool output;
    bool size;
    uint32_t count;
    int32_t result;
    std::string name;  // for INFO_NAME
    uint32_t value;    // for the 32-bit answers
  };
  // Some rows are wrong in two ways to fix the order of the checks: kind 3 without a size must
  // answer CCE_NO_SIZE, not CCE_UNKNOWN_KIND. For the count 0x10003 only the low 16 bits, 3, are
  // the capacity, which leaves room for "Ma" and a NUL.
  const Case cases[] = {
      {"no output", INFO_NAME, true, Request(), false, true, 80, CCE_NO_OUTPUT, "", 0},
      {"no size, before the kind", static_cast<ConduitInfoKind>(3), false, Request(), true, false,
       0, CCE_NO_SIZE, "", 0},
      {"no request", INFO_NAME, false, Request(), true, true, 80, CCE_NO_REQUEST, "", 0},
      {"request of 79 bytes", INFO_NAME, true, Request(1, 79), true, true, 80, CCE_BAD_REQUEST, "",
       0},
      {"request version 2", INFO_NAME, true, Request(2, 80), true, true, 80, CCE_BAD_REQUEST, "",
       0},
      {"name", INFO_NAME, true, Request(), true, true, 80, 0, "Mail", 0},
      {"name in 4 bytes", INFO_NAME, true, Request(), true, true, 4, 0, "Mai", 0},
      {"16 low bits of the count", INFO_NAME, true, Request(), true, true, 0x10003, 0, "Ma", 0},
      {"no room at all", INFO_NAME, true, Request(), true, true, 0, CCE_NO_NAME, "", 0},
      {"class library", INFO_MFC_VERSION, false, Request(), true, true, 4, 0, "", 0x500},
      {"class library, 8 bytes", INFO_MFC_VERSION, false, Request(), true, true, 8, CCE_BAD_SIZE,
       "", 0},
      {"default type", INFO_DEFAULT_TYPE, false, Request(), true, true, 4, 0, "", 6},
      {"default type, 2 bytes", INFO_DEFAULT_TYPE, false, Request(), true, true, 2, CCE_BAD_SIZE,
       "", 0},
      {"unknown kind", static_cast<ConduitInfoKind>(3), false, Request(), true, true, 4,
       CCE_UNKNOWN_KIND, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char out[80];
    // The fill makes a write past the answer visible: after a 4-byte value, out[4] must still be
    // 'z'.
    std::memset(out, 'z', sizeof out);
    uint32_t count = c.count;
    EXPECT_EQ(MailGetConduitInfo(c.kind, c.request ? &c.header : nullptr, c.output ? out : nullptr,
                                 c.size ? &count : nullptr),
              c.result);
    // A refused call has no answer to compare.
    if (c.result != 0) continue;
    if (c.kind == INFO_NAME) {
      EXPECT_STREQ(out, c.name.c_str());
    } else {
      uint32_t value = 0;
      std::memcpy(&value, out, 4);
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(out[4], 'z');
    }
  }
}

TEST(MailConduitInfo, NameAndVersion) {
  char name[16];
  EXPECT_EQ(MailGetConduitName(name, sizeof name), 0);
  EXPECT_STREQ(name, "Mail");
  // Two bytes hold one character and the NUL. A cut name is still a success; only a null buffer or
  // no room at all gives -1.
  EXPECT_EQ(MailGetConduitName(name, 2), 0);
  EXPECT_STREQ(name, "M");
  EXPECT_EQ(MailGetConduitName(nullptr, 16), -1);
  EXPECT_EQ(MailGetConduitName(name, 0), -1);
  EXPECT_EQ(MailGetConduitVersion(), 0x101u);
}

// No language library is passed, so the values are compared with the built-in texts.
TEST(MailConduitInfo, TheInterfaceValueInAnyCase) {
  const std::pair<const char*, MailAdapterKind> cases[] = {
      {"mapi", MailAdapterKind::kMapiThunk}, {"Mapi", MailAdapterKind::kMapiThunk},
      {"mapi32", MailAdapterKind::kMapi32},  {"MAPI32", MailAdapterKind::kMapi32},
      {"vim32", MailAdapterKind::kVim},      {"NotesVim32", MailAdapterKind::kVim},
      {"lotus", MailAdapterKind::kNone},     {"", MailAdapterKind::kNone},
      {"mapi32 ", MailAdapterKind::kNone},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(ChooseMailAdapter(text), kind) << text;
}

// OpenConduit over a run record whose folder has a sync.ini; with no
// handheld session the run stops at the conduit's registration, after the
// adapter was made.
class MailOpenConduitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notices.clear();
    folder = home.path() + "/user/Mail/";
    fs::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, "mail.dat");
    // The hook holds a pointer to this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line.text); });
    // Without the version call, MailOpenConduit would refuse each run with -1.
    MailGetConduitVersion();
  }
  void TearDown() override {
    tdlog::SetCaptureHook({});
    // The fake tables are locals of the test bodies and already destroyed here, so the pointer to
    // them has to be dropped.
    MailLibrary::SetFakeTableForTest(nullptr);
    // The module state is shared by all tests in the process; a thunk left registered would let a
    // later run skip its registration.
    MailModule().thunk.Release();
  }
  // Writes the settings that MailOpenConduit then loads from the same folder. An empty system
  // stands for mail not set up.
  void SetUpMail(const std::string& interfaceName, const std::string& system = "Linux Mail") {
    CMailSettings settings;
    settings.SetSystem(system);
    settings.SetInterface(interfaceName);
    settings.SetProfile("ann");
    settings.SetUserAccount("ann");
    // A failed assertion here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(settings.Save(folder), 0);
  }
  // Matches a whole line, not a part of one.
  bool Logged(const std::string& text) const {
    return std::find(log.begin(), log.end(), text) != log.end();
  }

  testsupport::TempHome home;
  std::string folder;
  ConduitRunInfo info{};
  std::vector<std::string> log;
};

TEST_F(MailOpenConduitTest, RefusesWithoutCallbackOrVersionCheck) {
  SetUpMail("mapi32");
  EXPECT_EQ(MailOpenConduit(nullptr, &info), -1);
  // Cleared by hand, because SetUp has already made the version call.
  MailModule().versionChecked = 0;
  EXPECT_EQ(MailOpenConduit(&Notice, &info), -1);
  // Both refusals come before anything is logged.
  EXPECT_TRUE(log.empty());
  MailGetConduitVersion();
  // The same call with the flag set again: a result other than -1 shows that the missing flag
  // caused the refusal.
  EXPECT_NE(MailOpenConduit(&Notice, &info), -1);
}

TEST_F(MailOpenConduitTest, TheAdapterByInterfaceAndTheNoUnloadNotice) {
  struct Case {
    const char* interfaceName;
    bool runs;
    bool noUnload;
  };
  const Case cases[] = {
      {"MAPI32", true, false},
      {"Mapi", true, true},
      {"VIM32", true, false},
      {"lotus", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interfaceName);
    // Emptied for each case, or the notice of the "Mapi" run would be counted for the ones after
    // it.
    notices.clear();
    SetUpMail(c.interfaceName);
    const int32_t result = MailOpenConduit(&Notice, &info);
    if (c.runs) {
      // A result that is neither -1 nor 0 shows that an adapter was made and its run started; -1
      // would mean that none was found.
      EXPECT_NE(result, -1);
      EXPECT_NE(result, 0);  // the registration without a session
    } else {
      EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(notices,
              c.noUnload ? std::vector<std::string>{"NoUnload"} : std::vector<std::string>{});
  }
  // The thunk stays registered for later runs.
  EXPECT_NE(MailModule().thunk.proc(), nullptr);
}

// The first call returns 0 because the system is empty, the second because of the sync type. The
// log is emptied between them, so the comparison proves that the second writes exactly one line.
TEST_F(MailOpenConduitTest, NothingRunsForDoNothingOrMailNotSetUp) {
  SetUpMail("mapi32", "");
  EXPECT_EQ(MailOpenConduit(&Notice, &info), 0);
  info.syncType = SYNC_DO_NOTHING;
  log.clear();
  EXPECT_EQ(MailOpenConduit(&Notice, &info), 0);
  EXPECT_EQ(log, std::vector<std::string>{"Mail - sync configured to Do Nothing"});
  EXPECT_TRUE(notices.empty());
}

// Returns 0 and leaves the procedure pointer alone, which the module takes as a refusal.
int32_t RefusingRegister(void*, const char*, const char*, const char*, thunk::ThunkProc*, void*,
                         void*) {
  return 0;
}
void UnRegister(void*) {}

TEST_F(MailOpenConduitTest, AThunkThatCannotBeRegisteredIsLoggedAndFails) {
  MailLibrary::FakeTable table;
  // Both functions are supplied, so that the failure comes from the registration call itself and
  // not from a missing name.
  table["Kernel32.so"] = {{"UTRegister", reinterpret_cast<void*>(&RefusingRegister)},
                          {"UTUnRegister", reinterpret_cast<void*>(&UnRegister)}};
  MailLibrary::SetFakeTableForTest(&table);
  SetUpMail("mapi");
  EXPECT_EQ(MailOpenConduit(&Notice, &info), -1);
  EXPECT_TRUE(Logged(
      "   - Could not register the 16-bit mail library mapibr16; mail was not synchronized."));
  // The run ends before an adapter is made, so the notice that follows a thunk run is not sent.
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(MailModule().thunk.proc(), nullptr);
}

TEST_F(MailOpenConduitTest, WithoutUTRegisterTheThunkAdapterRunsWithoutAProcedure) {
  MailLibrary::FakeTable table;
  // The library is there but offers no functions, unlike the test above, where the registration is
  // called and refuses.
  table["Kernel32.so"] = {};
  MailLibrary::SetFakeTableForTest(&table);
  SetUpMail("mapi");
  // 1 is not a refusal, so the run goes on and makes the adapter with a null procedure.
  EXPECT_EQ(RegisterMailThunk(), 1);
  EXPECT_NE(MailOpenConduit(&Notice, &info), -1);
  // The notice depends on the kind of adapter, not on whether a procedure was bound.
  EXPECT_EQ(notices, std::vector<std::string>{"NoUnload"});
}

TEST(MailConduitApp, TheLastEndReleasesTheThunk) {
  // Start and end functions that do nothing, so that only the counting and the release of the
  // thunk are tested.
  const ConduitStartup quiet{[] { return int32_t{0}; }, [] { return int32_t{0}; },
                             [](char*, int32_t*) { return int32_t{-1}; }, nullptr};
  {
    CMailConduitApp first(quiet);
    {
      CMailConduitApp second(quiet);
      // Holds only while no other application object is alive in the test process.
      EXPECT_EQ(MailModule().instances, 2);
      ASSERT_NE(RegisterMailThunk(), 0);
      ASSERT_NE(MailModule().thunk.proc(), nullptr);
    }
    // The second object has ended, but the count is still 1, so the thunk must remain.
    EXPECT_NE(MailModule().thunk.proc(), nullptr);
  }
  EXPECT_EQ(MailModule().instances, 0);
  EXPECT_EQ(MailModule().thunk.proc(), nullptr);
  // Released for real: it can be registered again.
  EXPECT_NE(RegisterMailThunk(), 0);
  // No application object is left to release it, so the test does so itself.
  MailModule().thunk.Release();
}

TEST(MailConduitApp, ConfigureWithoutARecordAnswersZero) {
  // With both pointers null, no help file is set up and no dialog opens.
  EXPECT_EQ(MailConfigureConduit(nullptr, nullptr), 0);
}

}  // namespace
