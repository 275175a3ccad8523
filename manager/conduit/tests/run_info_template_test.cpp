// The session template and the per-run copy made from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager/conduit/run_info_template.h"
#include "manager/conduit/tests/packed_field.h"

namespace {

// sink() captures this, so the recorder must outlive the callback it hands out.
struct LogRecorder {
  std::vector<std::string> lines;
  ConduitLogLine sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(FirstSyncKind, AllEightCombinationsOfTheThreeFacts) {
  struct Case {
    bool h, l, s;
    FirstSyncKind kind;
  };
  // With s true the answer is none when h and l are both false, and handheld otherwise. With s
  // false it is desktop, except that h without l gives handheld.
  const Case cases[] = {
      {false, false, false, FIRST_SYNC_DESKTOP}, {false, false, true, FIRST_SYNC_NONE},
      {false, true, false, FIRST_SYNC_DESKTOP},  {false, true, true, FIRST_SYNC_HANDHELD},
      {true, false, false, FIRST_SYNC_HANDHELD}, {true, false, true, FIRST_SYNC_HANDHELD},
      {true, true, false, FIRST_SYNC_DESKTOP},   {true, true, true, FIRST_SYNC_HANDHELD},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeFirstSyncKind(c.h, c.l, c.s), c.kind) << c.h << c.l << c.s;
}

TEST(FirstSyncKind, FromTheSessionsFacts) {
  struct Case {
    const char* what;
    bool read;
    uint32_t userId, lastPc;
    bool synced;
    FirstSyncKind kind;
  };
  // A nonzero lastPc asks for a handheld first sync when userId is 0: 0/77/true gives handheld,
  // while 5/77/true gives none. The last row shows that a userId of 0 means nothing when the
  // record was not read; the same values with read true, in the second row, give handheld.
  const Case cases[] = {
      {"new handheld, no last PC", true, 0, 0, false, FIRST_SYNC_HANDHELD},
      {"new handheld, no last PC, known account", true, 0, 0, true, FIRST_SYNC_HANDHELD},
      {"reset handheld that names a PC, new account", true, 0, 77, false, FIRST_SYNC_DESKTOP},
      {"reset handheld that names a PC, known account", true, 0, 77, true, FIRST_SYNC_HANDHELD},
      {"known handheld, known account", true, 5, 77, true, FIRST_SYNC_NONE},
      {"known handheld, new account", true, 5, 77, false, FIRST_SYNC_DESKTOP},
      {"record not read, known account", false, 0, 0, true, FIRST_SYNC_NONE},
  };
  for (const Case& c : cases) {
    RunInfoSessionFacts facts;
    facts.userRecordRead = c.read;
    facts.handheldUserId = c.userId;
    facts.lastSyncPcId = c.lastPc;
    facts.accountSyncedBefore = c.synced;
    EXPECT_EQ(FirstSyncKindOf(facts), c.kind) << c.what;
  }
}

// Starts from facts that ask for no first sync (user id 12, last PC 99, account synced before), so
// a test changes just the facts it is about.
RunInfoSessionFacts KnownSession(const std::string& name) {
  RunInfoSessionFacts facts;
  facts.cameThroughCradle = true;
  facts.userName = name;
  facts.userRecordRead = true;
  facts.handheldUserId = 12;
  facts.lastSyncPcId = 99;
  facts.accountSyncedBefore = true;
  return facts;
}

TEST(RunInfoTemplate, BuildFillsWhatEveryRunSharesAndLogsIt) {
  ConduitRunInfo tmpl;
  std::memset(&tmpl, 0xAB, sizeof tmpl);  // what the stack held before
  LogRecorder log;
  RunInfoSessionFacts facts = KnownSession("Ann Smith");
  facts.handheldUserId = 0;  // a handheld without a user id
  facts.lastSyncPcId = 0;
  BuildRunInfoTemplate(tmpl, facts, log.sink());

  ConduitRunInfo expected;
  std::memset(&expected, 0, sizeof expected);
  // Written as a number, so a changed kConduitDatabaseType fails here, while the copy test below
  // would follow the constant.
  expected.dbType = 0x44415441;
  expected.remoteLink = 0;
  expected.firstSync = FIRST_SYNC_HANDHELD;
  std::strcpy(expected.userName, "Ann Smith");
  // Comparing whole records, with expected zeroed first, catches a byte the builder left at 0xAB,
  // also in fields not named here.
  EXPECT_EQ(std::memcmp(&tmpl, &expected, sizeof tmpl), 0);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"   User is  Ann Smith",
                                      "   The handheld is performing its first Tandry operation"}));
}

TEST(RunInfoTemplate, ModemOrNetworkSessionSetsTheRemoteLinkFlag) {
  RunInfoSessionFacts facts = KnownSession("Ann");
  facts.cameThroughCradle = false;
  ConduitRunInfo tmpl;
  LogRecorder log;
  BuildRunInfoTemplate(tmpl, facts, log.sink());
  EXPECT_EQ(Field(tmpl.remoteLink), 1u);
  EXPECT_EQ(Field(tmpl.firstSync), FIRST_SYNC_NONE);
  // A session without a first sync still logs its second line, as an empty one.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"   User is  Ann", ""}));
}

TEST(RunInfoTemplate, NameOfTheFieldsWidthLeavesTheFieldEmpty) {
  const struct {
    size_t length;
    // The name field is 256 bytes: 255 characters and the NUL fill it exactly, while 256 leave no
    // room for the NUL.
    bool kept;
  } cases[] = {{255, true}, {256, false}, {300, false}};
  for (auto c : cases) {
    ConduitRunInfo tmpl;
    const std::string name(c.length, 'n');
    // tmpl is not initialised here, so the zeros checked below must come from the builder, which
    // also has to accept a null log.
    BuildRunInfoTemplate(tmpl, KnownSession(name), nullptr);
    const char zeros[256] = {};
    if (c.kept)
      EXPECT_EQ(std::string(tmpl.userName), name);
    else
      EXPECT_EQ(std::memcmp(tmpl.userName, zeros, sizeof zeros), 0) << c.length;
  }
}

TEST(RunInfoTemplate, CopyStartsEachRunFromZeroWithTheSharedFields) {
  ConduitRunInfo tmpl;
  BuildRunInfoTemplate(tmpl, KnownSession("Bo"), nullptr);
  // A template a previous run may have written into: only the shared fields
  // travel to the next run.
  tmpl.card = 1;
  tmpl.syncType = SYNC_SLOW;
  std::strcpy(tmpl.localFolder, "/stale/");
  std::strcpy(tmpl.registryKey, "Stale");
  tmpl.registryRoot = kConduitRegistryRoot;
  tmpl.count = 3;
  tmpl.creator = 0x12345678;
  // KnownSession gave FIRST_SYNC_NONE; changing it after the build shows that the copy takes the
  // template's value.
  tmpl.firstSync = FIRST_SYNC_DESKTOP;

  ConduitRunInfo run;
  std::memset(&run, 0xCD, sizeof run);
  CopyRunInfoTemplate(tmpl, run);

  // syncType, localFolder, registryKey, registryRoot, count and creator stay zero here, although
  // the template was given values for them.
  ConduitRunInfo expected;
  std::memset(&expected, 0, sizeof expected);
  expected.card = 1;
  expected.dbType = kConduitDatabaseType;
  expected.firstSync = FIRST_SYNC_DESKTOP;
  expected.remoteLink = 0;
  std::strcpy(expected.userName, "Bo");
  EXPECT_EQ(std::memcmp(&run, &expected, sizeof run), 0);
  EXPECT_EQ(Field(run.databases), nullptr);
  EXPECT_EQ(Field(run.remoteNames[31]), nullptr);
}

}  // namespace
