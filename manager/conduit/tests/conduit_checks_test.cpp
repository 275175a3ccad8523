// The checks a conduit makes on the calls and records the manager hands it.
// Each case is a call or record that fails exactly one check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager/conduit/conduit_checks.h"
#include "synclib/sync_records.h"

namespace {

// Version 1 and size 80 are what the name request's checks accept; 80 is the record's own size.
// The creator and user fields stay zero, as the checks do not judge them.
ConduitInfoRequest GoodInfoRequest() {
  ConduitInfoRequest request{};
  request.version = 1;
  request.size = 80;
  return request;
}

// Some rows break several rules at once, and the code they expect shows which check is made first.
// The first row has no output, no size and an unknown kind, yet must answer CCE_NO_OUTPUT.
TEST(ConduitInfoCallChecks, CodesInTheirOrder) {
  ConduitInfoRequest good = GoodInfoRequest();
  ConduitInfoRequest badVersion = good;
  badVersion.version = 2;
  ConduitInfoRequest badSize = good;
  badSize.size = 79;
  uint32_t out = 0;
  // Four bytes is the one capacity these rows see accepted for the 32-bit kinds; eight is refused
  // although the value would fit.
  uint32_t four = 4, eight = 8, name = 261;
  struct Case {
    const char* what;
    int32_t kind;
    const void* request;
    const void* output;
    const uint32_t* size;
    int32_t code;
  };
  // The unknown kind with a null request must give CCE_UNKNOWN_KIND and not CCE_NO_REQUEST,
  // because only INFO_NAME needs a request.
  const Case cases[] = {
      {"no output, before all else", 3, nullptr, nullptr, nullptr, CCE_NO_OUTPUT},
      {"no size", INFO_NAME, &good, &out, nullptr, CCE_NO_SIZE},
      {"name without request", INFO_NAME, nullptr, &out, &name, CCE_NO_REQUEST},
      {"name, request version 2", INFO_NAME, &badVersion, &out, &name, CCE_BAD_REQUEST},
      {"name, request size 79", INFO_NAME, &badSize, &out, &name, CCE_BAD_REQUEST},
      {"name", INFO_NAME, &good, &out, &name, 0},
      {"class-library version, size 8", INFO_MFC_VERSION, nullptr, &out, &eight, CCE_BAD_SIZE},
      {"class-library version", INFO_MFC_VERSION, nullptr, &out, &four, 0},
      {"default type, size 8", INFO_DEFAULT_TYPE, nullptr, &out, &eight, CCE_BAD_SIZE},
      {"default type", INFO_DEFAULT_TYPE, &good, &out, &four, 0},
      {"kind 3 with a null request", 3, nullptr, &out, &four, CCE_UNKNOWN_KIND},
      {"kind -1", -1, &good, &out, &four, CCE_UNKNOWN_KIND},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckConduitInfoCall(c.kind, c.request, c.output, c.size), c.code) << c.what;
}

// A request that stops after its version and size is judged by them alone.
TEST(ConduitInfoCallChecks, ReadsNoMoreThanTheRequestsHead) {
  // Only 8 bytes exist here, so a check that went on to the creator or user name would read past
  // the array. The version is right and the size is one short of 80, so the size alone decides.
  uint32_t head[2] = {1, 79};
  uint32_t out = 0, size = 4;
  EXPECT_EQ(CheckConduitInfoCall(INFO_NAME, head, &out, &size), CCE_BAD_REQUEST);
}

bool LoadName(char* buffer, uint32_t capacity) {
  static const char kName[] = "Expense";
  // The size of kName counts its NUL, so "Expense" needs 8 bytes: a capacity of 7 is refused and 8
  // is enough.
  if (capacity < sizeof kName) return false;
  std::memcpy(buffer, kName, sizeof kName);
  return true;
}

TEST(ConduitInfoAnswers, NameVersionAndDefault) {
  ConduitInfoRequest request = GoodInfoRequest();
  char name[261] = {};
  uint32_t size = sizeof name;
  EXPECT_EQ(AnswerConduitInfo(INFO_NAME, &request, name, &size, SYNC_FAST, LoadName), 0);
  EXPECT_STREQ(name, "Expense");
  EXPECT_EQ(size, 261u);  // never written back

  // Three bytes pass the argument checks, which do not judge the capacity for a name. It is the
  // loader that refuses them, and its false becomes CCE_NO_NAME; a null loader and a capacity of 0
  // end in the same code.
  uint32_t small = 3;
  EXPECT_EQ(AnswerConduitInfo(INFO_NAME, &request, name, &small, SYNC_FAST, LoadName), CCE_NO_NAME);
  EXPECT_EQ(AnswerConduitInfo(INFO_NAME, &request, name, &size, SYNC_FAST, nullptr), CCE_NO_NAME);
  uint32_t none = 0;
  EXPECT_EQ(AnswerConduitInfo(INFO_NAME, &request, name, &none, SYNC_FAST, LoadName), CCE_NO_NAME);

  // Starts from a value that no answer gives, so a call that wrote nothing would show.
  uint32_t word = 0xDEADBEEF, four = 4;
  EXPECT_EQ(AnswerConduitInfo(INFO_MFC_VERSION, nullptr, &word, &four, SYNC_FAST, LoadName), 0);
  EXPECT_EQ(word, 0x500u);
  // The default comes from the caller's argument and not from a fixed value: SYNC_DO_NOTHING is
  // written as the 32-bit number 6.
  EXPECT_EQ(AnswerConduitInfo(INFO_DEFAULT_TYPE, nullptr, &word, &four, SYNC_DO_NOTHING, LoadName),
            0);
  EXPECT_EQ(word, 6u);

  // A refused call writes nothing.
  uint32_t eight = 8;
  // Set back to the marker, since the calls above have overwritten it.
  word = 0xDEADBEEF;
  EXPECT_EQ(AnswerConduitInfo(INFO_MFC_VERSION, nullptr, &word, &eight, SYNC_FAST, LoadName),
            CCE_BAD_SIZE);
  EXPECT_EQ(word, 0xDEADBEEFu);
}

TEST(CfgConduitCallChecks, CodesInTheirOrder) {
  ConduitConfigRequest good{};
  good.version = 1;
  good.size = 352;
  ConduitConfigRequest badVersion = good;
  badVersion.version = 0;
  uint32_t size352 = 352, size351 = 351;
  struct Case {
    const char* what;
    uint32_t flag;
    const ConduitConfigRequest* request;
    const uint32_t* size;
    int32_t code;
  };
  // Neighbouring faults are paired to fix the order: size 351 with flag 1 answers for the size,
  // and flag 1 with version 0 answers for the flag. The version is therefore judged last.
  const Case cases[] = {
      {"no record, before all else", 1, nullptr, nullptr, CCE_NO_REQUEST},
      {"no size", 1, &good, nullptr, CCE_NO_CONFIG_SIZE},
      {"size 351 whatever the flag", 1, &good, &size351, CCE_BAD_CONFIG_SIZE},
      {"size 351", 0, &good, &size351, CCE_BAD_CONFIG_SIZE},
      {"flag 1", 1, &good, &size352, CCE_BAD_FLAG},
      {"flag 1, bad version", 1, &badVersion, &size352, CCE_BAD_FLAG},
      {"version 0", 0, &badVersion, &size352, CCE_BAD_VERSION},
      {"sound", 0, &good, &size352, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckCfgConduitCall(c.flag, c.request, c.size), c.code) << c.what;
}

// A sound record, then one fault at a time.
class RunInfoChecks : public ::testing::Test {
 protected:
  // The zeroed record has a null database list, so the count of 2 speaks for remoteNames until a
  // test calls UseDatabaseList. The local file name stays empty, which is a sound text. The list
  // entries carry the same two names, so either way of naming databases starts out sound.
  void SetUp() override {
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.localFolder, "/home/u/Ann/Expense/");
    std::strcpy(info.userName, "Ann");
    std::strcpy(info.registryKey, "Software\\Vorn\\Expense");
    info.remoteNames[0] = "ExpenseDB";
    info.remoteNames[1] = "ExpenseNotes";
    info.count = 2;
    std::memset(&entries, 0, sizeof entries);
    std::strcpy(entries[0].name, "ExpenseDB");
    std::strcpy(entries[1].name, "ExpenseNotes");
    pointers[0] = &entries[0];
    pointers[1] = &entries[1];
  }
  // Only the list pointer changes; the count of 2 now speaks for the pointers array instead of the
  // name slots.
  void UseDatabaseList() { info.databases = pointers; }

  ConduitRunInfo info;
  DatabaseListEntry entries[2];
  DatabaseListEntry* pointers[2];
};

TEST_F(RunInfoChecks, SoundRecordsPass) {
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
  UseDatabaseList();
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
  // With a count of 0 neither list is needed, and the names still in the slots do no harm.
  info.count = 0;
  info.databases = nullptr;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
  // All 32 slots in use is the highest count allowed without a database list; 33 is refused in
  // MoreNamesThanSlots.
  for (int i = 0; i < 32; ++i) info.remoteNames[i] = "n";
  info.count = 32;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
}

TEST_F(RunInfoChecks, NoRecord) {
  EXPECT_EQ(CheckRunInfo(nullptr), RunInfoFault::kNoRecord);
}

TEST_F(RunInfoChecks, TextsMustEndWithinTheirFields) {
  struct Case {
    char* field;
    size_t width;
    RunInfoFault fault;
  };
  const Case cases[] = {
      {info.localFolder, sizeof info.localFolder, RunInfoFault::kUnterminatedFolder},
      {info.localFileName, sizeof info.localFileName, RunInfoFault::kUnterminatedFileName},
      {info.userName, sizeof info.userName, RunInfoFault::kUnterminatedUserName},
      {info.registryKey, sizeof info.registryKey, RunInfoFault::kUnterminatedRegistryKey},
  };
  for (const Case& c : cases) {
    // Built from pointer and length, so the bytes after the first NUL are kept as well.
    std::string saved(c.field, c.width);
    // Leaves no NUL anywhere in the field, so a check that is not bounded by the width would run
    // on into the fields behind it.
    std::memset(c.field, 'x', c.width);
    EXPECT_EQ(CheckRunInfo(&info), c.fault) << RunInfoFaultText(c.fault);
    std::memcpy(c.field, saved.data(), c.width);
    c.field[c.width - 1] = '\0';  // its full width less the NUL is sound
    // A field of 256 bytes now holds 255 characters and its NUL. It stays that way for the
    // following rows, which is harmless because it is sound: the next fault found can only be that
    // row's own.
    std::memset(c.field, 'x', c.width - 1);
    EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone) << RunInfoFaultText(c.fault);
  }
}

TEST_F(RunInfoChecks, NegativeCount) {
  info.count = -1;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNegativeCount);
  // The same fault is expected with a list, so the sign of the count is judged whichever list it
  // belongs to.
  UseDatabaseList();
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNegativeCount);
}

TEST_F(RunInfoChecks, MoreNamesThanSlots) {
  for (int i = 0; i < 32; ++i) info.remoteNames[i] = "n";
  // One more than the slots. The count must be refused before the names are walked, or the walk
  // would read a 33rd pointer from beyond the array.
  info.count = 33;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kTooManyNames);
}

TEST_F(RunInfoChecks, CountedNameMissing) {
  info.remoteNames[1] = nullptr;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kMissingName);
  info.count = 1;  // slots past the count are not looked at
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
}

TEST_F(RunInfoChecks, NameLongerThanAHandheldName) {
  // 32 bytes without a NUL, as a handheld's name field may hold them.
  char unterminated[40];
  std::memset(unterminated, 'n', sizeof unterminated);
  // The text does end, but at index 32, one byte past the 32 that are looked at. Index 31 is the
  // last place where the NUL is accepted.
  unterminated[32] = '\0';
  info.remoteNames[1] = unterminated;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kUnterminatedName);
  unterminated[31] = '\0';  // 31 characters
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
}

TEST_F(RunInfoChecks, CountedDatabaseMissing) {
  UseDatabaseList();
  // Both name slots are still filled, so the fault can only come from walking the database list.
  pointers[1] = nullptr;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kMissingDatabase);
}

TEST_F(RunInfoChecks, DatabaseNameMustEndWithinItsField) {
  UseDatabaseList();
  // The first entry stays sound, so the check has to reach the second to find the fault.
  std::memset(entries[1].name, 'n', sizeof entries[1].name);
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kUnterminatedDbName);
}

// With a database list the count is that list's, which may pass the name slots.
TEST_F(RunInfoChecks, DatabaseListMayHoldMoreThanTheNameSlots) {
  // Sized once and never grown, because the list keeps the addresses of its elements; growth could
  // move them.
  std::vector<DatabaseListEntry> many(40);
  std::vector<DatabaseListEntry*> list;
  for (auto& entry : many) {
    std::memset(&entry, 0, sizeof entry);
    std::strcpy(entry.name, "Db");
    list.push_back(&entry);
  }
  info.databases = list.data();
  info.count = 40;
  EXPECT_EQ(CheckRunInfo(&info), RunInfoFault::kNone);
}

}  // namespace
