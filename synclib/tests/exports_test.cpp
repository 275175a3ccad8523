// libdbrelay.so exports the Sync API by name, and its ordinal table matches
// the numbers the manager and the conduits bind by.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "synclib/core/ordinals.h"

namespace dbrelay {
namespace {

// The ordinals, written down once more here so that a slip in the library's
// table shows.
const char* const kExpected[] = {
    "SyncRegisterConduit",
    "SyncUnRegisterConduit",
    "SyncReadUserID",
    "SyncWriteUserID",
    "SyncOpenDB",
    "SyncCreateDB",
    "SyncCloseDB",
    "SyncDeleteDB",
    "SyncReadDBList",
    "SyncResetSyncFlags",
    "SyncWriteRec",
    "SyncDeleteRec",
    "CProfileClock::CProfileClock",
    "SyncReadRecordById",
    "SyncReadRecordByIndex",
    "SyncReadNextModifiedRec",
    "SyncReadDBAppInfoBlock",
    "SyncWriteDBAppInfoBlock",
    "SyncPurgeDeletedRecs",
    "SyncPurgeAllRecs",
    "SyncAddLogEntry",
    "SyncWriteResourceRec",
    "CProfileClock::operator=",
    "CProfileClock::EndClock",
    "CProfileClock::PauseClock",
    "CProfileClock::ResumeClock",
    "CProfileClock::SetLogLevel",
    "CProfileClock::StartClock",
    "ProcessCmdLineParameters",
    "SyncCallApplication",
    "SyncCallRemoteModule",
    "SyncChangeCategory",
    "SyncCloseDBEx",
    "SyncDeInit",
    "SyncDeleteAllResourceRec",
    "SyncDeleteResourceRec",
    "SyncEndOfSync",
    "SyncFindDbByName",
    "SyncFindDbByTypeCreator",
    "SyncGetAPIVersion",
    "SyncGetDBRecordCount",
    "SyncGetHHOSVersion",
    "SyncHHToHostDWord",
    "SyncHHToHostWord",
    "SyncHostToHHDWord",
    "SyncHostToHHWord",
    "SyncInit",
    "SyncMaxRemoteRecSize",
    "SyncPreSendCmd",
    "SyncPurgeAllRecsInCategory",
    "SyncReadAppPreference",
    "SyncReadDBSortInfoBlock",
    "SyncReadFeature",
    "SyncReadNetSyncInfo",
    "SyncReadNextModifiedRecInCategory",
    "SyncReadNextRecInCategory",
    "SyncReadOpenDbInfo",
    "SyncReadPositionXMap",
    "SyncReadProdCompInfo",
    "SyncReadResRecordByIndex",
    "SyncReadSingleCardInfo",
    "SyncReadSysDateTime",
    "SyncReadSystemInfo",
    "SyncRebootSystem",
    "SyncResetRecordIndex",
    "SyncWriteAppPreference",
    "SyncWriteDBSortInfoBlock",
    "SyncWriteNetSyncInfo",
    "SyncWriteSysDateTime",
    "SyncYieldCycles",
};

// The table functions are called directly, while exported names are looked up by dlsym in a
// library loaded anew for each test.
class SyncExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes a missing dependency fail here instead of at a first call. RTLD_LOCAL keeps
    // the library's symbols out of the global scope, so the tests reach them through library_.
    library_ = dlopen(DBRELAY_PATH, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks for
    // null before dlclose.
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }
  void* library_ = nullptr;
};

TEST_F(SyncExportsTest, OrdinalTableRuns22To91InTheListedOrder) {
  size_t count = 0;
  const ExportOrdinal* table = ExportOrdinals(&count);
  // This must be an ASSERT: the loop indexes kExpected up to count, and a longer table would read
  // past its end.
  ASSERT_EQ(count, std::size(kExpected));
  for (size_t i = 0; i < count; ++i) {
    // The ordinals have no gaps, so entry i carries 22 + i and the 70 names end at 91. SyncInit,
    // at index 46, therefore has ordinal 68, and 21 and 92 lie just outside.
    EXPECT_EQ(table[i].ordinal, 22 + i);
    EXPECT_STREQ(table[i].name, kExpected[i]) << table[i].ordinal;
  }
  EXPECT_STREQ(SymbolForOrdinal(68), "SyncInit");
  EXPECT_EQ(SymbolForOrdinal(21), nullptr);
  EXPECT_EQ(SymbolForOrdinal(92), nullptr);
}

TEST_F(SyncExportsTest, EveryOrdinalResolvesAndThe62SyncNamesAreThere) {
  size_t count = 0;
  const ExportOrdinal* table = ExportOrdinals(&count);
  std::set<std::string> syncNames;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_NE(dlsym(library_, table[i].symbol), nullptr) << table[i].name;
    // The set counts a symbol listed twice once, so a duplicate lowers the total. The 70 entries
    // less seven CProfileClock members and ProcessCmdLineParameters leave 62.
    if (std::strncmp(table[i].symbol, "Sync", 4) == 0) syncNames.insert(table[i].symbol);
  }
  EXPECT_EQ(syncNames.size(), 62u);
  // Both directions must resolve to one address: a single function serves the two names.
  EXPECT_EQ(dlsym(library_, "SyncHHToHostDWord"), dlsym(library_, "SyncHostToHHDWord"));
}

TEST_F(SyncExportsTest, InnerFunctionsAreNotExported) {
  // These are mangled names, which encode namespace, function name and parameter types. If a
  // signature changes, the string must change with it, because dlsym returns null for an outdated
  // name too.
  EXPECT_EQ(dlsym(library_, "_ZN7dbrelay14ExportOrdinalsEPm"), nullptr);
  EXPECT_EQ(dlsym(library_, "_ZN7dbrelay16MapHandheldErrorEt"), nullptr);
}

TEST_F(SyncExportsTest, VersionWithoutSessionAndCallsRefusedWithout) {
  using Version = int32_t (*)(int32_t*, int32_t*);
  using NoArgs = int32_t (*)();
  // dlsym gives an untyped pointer, so nothing checks these casts; the aliases must match the
  // exported signatures.
  auto version = reinterpret_cast<Version>(dlsym(library_, "SyncGetAPIVersion"));
  auto reboot = reinterpret_cast<NoArgs>(dlsym(library_, "SyncRebootSystem"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(reboot, nullptr);
  int32_t major = 0, minor = 0;
  EXPECT_EQ(version(&major, &minor), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 2);
  // The fixture never calls SyncInit. Without a session the version call still succeeds, but this
  // one must return its error code.
  EXPECT_EQ(reboot(), 0x400A);
}

}  // namespace
}  // namespace dbrelay
