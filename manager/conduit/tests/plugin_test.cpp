// A plug-in compiled against the conduit header alone, loaded and called the
// way the manager does it: by name, through the header's function types.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "manager/conduit/run_info_template.h"
#include "manager/conduit/tests/packed_field.h"

namespace {

// The plug-in's callback is a plain function pointer with no room for a context, so the notices
// are gathered in a global that SetUp empties before each test.
std::vector<std::string> g_notices;

int32_t RecordNotice(const char* text) {
  g_notices.emplace_back(text);
  return 0;
}

class TestConduit : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.clear();
    // RTLD_NOW resolves the plug-in's functions at once, so an undefined one fails here and not in
    // the middle of a test. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    handle_ = dlopen(TEST_CONDUIT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, when there is no handle to
    // close.
    if (handle_) dlclose(handle_);
  }
  // Fn is the function type itself, not a pointer to it. A name that is not found gives null, so
  // the tests check the result before calling through it.
  template <typename Fn>
  Fn* Bind(const char* name) {
    return reinterpret_cast<Fn*>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(TestConduit, EveryEntryPointIsFoundByItsName) {
  EXPECT_NE(Bind<OpenConduitFn>(kOpenConduitExport), nullptr);
  EXPECT_NE(Bind<GetConduitNameFn>(kGetConduitNameExport), nullptr);
  EXPECT_NE(Bind<GetConduitVersionFn>(kGetConduitVersionExport), nullptr);
  EXPECT_NE(Bind<GetConduitInfoFn>(kGetConduitInfoExport), nullptr);
  EXPECT_NE(Bind<ConfigureConduitFn>(kConfigureConduitExport), nullptr);
  EXPECT_NE(Bind<CfgConduitFn>(kCfgConduitExport), nullptr);
  auto mfc = Bind<GetMFCVersionFn>(kGetMFCVersionExport);
  ASSERT_NE(mfc, nullptr);
  EXPECT_EQ(mfc(), 0x500u);
  // Its helpers stay inside it.
  EXPECT_EQ(dlsym(handle_, "_Z12CheckRunInfoPK14ConduitRunInfo"), nullptr);
}

TEST_F(TestConduit, RunReadsTheRecordTheManagerBuilt) {
  auto version = Bind<GetConduitVersionFn>(kGetConduitVersionExport);
  auto open = Bind<OpenConduitFn>(kOpenConduitExport);
  ASSERT_TRUE(version && open);
  EXPECT_TRUE(IsAcceptedConduitVersion(version()));

  // A user id of 3 rules out both handheld conditions, and an account that has synchronised before
  // then gives FIRST_SYNC_NONE.
  RunInfoSessionFacts facts;
  facts.userName = "Ann Smith";
  facts.userRecordRead = true;
  facts.handheldUserId = 3;
  facts.accountSyncedBefore = true;
  // Left uninitialised, as the two calls below zero the records before they fill them.
  ConduitRunInfo tmpl, run;
  BuildRunInfoTemplate(tmpl, facts, nullptr);
  CopyRunInfoTemplate(tmpl, run);
  // The run's own fields are set after the copy, which would otherwise clear them again.
  run.syncType = SYNC_SLOW;
  run.creator = FourCharCode('D', 'a', 't', 'a');
  run.remoteNames[0] = "ExpenseDB";
  run.count = 1;

  EXPECT_EQ(open(RecordNotice, &run), 0);
  // The plug-in writes its findings into localFileName, so the test sees both that it read the
  // record and that its writes reach the caller. The number 1147237473 is the creator, 0x44617461;
  // sync type, count and remote link are all 1 in this run.
  EXPECT_STREQ(run.localFileName, "1|Ann Smith|1|ExpenseDB|1147237473|1");
  EXPECT_EQ(g_notices, std::vector<std::string>{"NoUnload"});
}

TEST_F(TestConduit, RunRefusesAnUnsoundRecordAndAnUnknownType) {
  auto open = Bind<OpenConduitFn>(kOpenConduitExport);
  ASSERT_NE(open, nullptr);
  ConduitRunInfo run;
  std::memset(&run, 0, sizeof run);
  run.count = 33;
  // The plug-in answers with 0x2000 plus the fault's number: kTooManyNames is the seventh after
  // kNone, which makes 0x2007.
  EXPECT_EQ(open(RecordNotice, &run), 0x2000 + static_cast<int32_t>(RunInfoFault::kTooManyNames));
  // The count must be sound again, or the record's fault would be answered before the type is
  // looked at. Type 8 is the first past the known ones.
  run.count = 0;
  run.syncType = static_cast<SyncType>(8);
  EXPECT_EQ(open(RecordNotice, &run), 0x1012);
  // The type is still 8 here, so -1 shows that the missing callback is noticed before the type.
  EXPECT_EQ(open(nullptr, &run), -1);
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(TestConduit, InformationAndNameCalls) {
  auto info = Bind<GetConduitInfoFn>(kGetConduitInfoExport);
  auto name = Bind<GetConduitNameFn>(kGetConduitNameExport);
  ASSERT_TRUE(info && name);
  uint32_t word = 0, four = 4, eight = 8;
  EXPECT_EQ(info(INFO_MFC_VERSION, nullptr, &word, &four), 0);
  EXPECT_EQ(word, 0x500u);
  EXPECT_EQ(info(INFO_DEFAULT_TYPE, nullptr, &word, &four), 0);
  EXPECT_EQ(word, uint32_t(SYNC_DO_NOTHING));
  EXPECT_EQ(info(INFO_MFC_VERSION, nullptr, &word, &eight), CCE_BAD_SIZE);
  EXPECT_EQ(info(static_cast<ConduitInfoKind>(3), nullptr, &word, &four), CCE_UNKNOWN_KIND);

  ConduitInfoRequest request{};
  request.version = 1;
  request.size = 80;
  char text[261] = {};
  uint32_t capacity = sizeof text;
  EXPECT_EQ(info(INFO_NAME, &request, text, &capacity), 0);
  EXPECT_STREQ(text, "Test Conduit");
  char small[4];
  EXPECT_EQ(name(text, 260), kConduitNameCopied);
  // Four bytes cannot hold "Test Conduit", which needs 13 with its NUL.
  EXPECT_EQ(name(small, sizeof small), kConduitNameFailed);
}

TEST_F(TestConduit, ConfigurationCallsWriteTheirOutFields) {
  auto cfg = Bind<CfgConduitFn>(kCfgConduitExport);
  auto configure = Bind<ConfigureConduitFn>(kConfigureConduitExport);
  ASSERT_TRUE(cfg && configure);
  ConduitConfigRequest request{};
  request.version = 1;
  request.size = 352;
  request.currentType = SYNC_SLOW;
  request.chosenType = SYNC_SLOW;
  request.choiceFlag = 2;
  uint32_t size = 352, wrong = 351;
  // The refused calls come first because the confirmed one writes into the request.
  EXPECT_EQ(cfg(1, &request, &size), CCE_BAD_FLAG);
  EXPECT_EQ(cfg(0, &request, &wrong), CCE_BAD_CONFIG_SIZE);
  EXPECT_EQ(cfg(0, &request, &size), kConfigConfirmed);
  // The slow type shown comes back as fast, since the dialog's actions have only one choice for
  // both.
  EXPECT_EQ(Field(request.chosenType), SYNC_FAST);

  ConduitActionRecord record{};
  record.syncType = SYNC_INSTALL;
  EXPECT_EQ(configure(&record), kConfigConfirmed);
  // Install has no choice of its own in the dialog mapping, so it comes back as do nothing.
  EXPECT_EQ(Field(record.syncType), SYNC_DO_NOTHING);
  EXPECT_EQ(Field(record.choiceFlag), kChoicePermanent);
}

}  // namespace
