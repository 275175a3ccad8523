// The Sync API against the simulated handheld's command layer, in process:
// the flows a conduit runs, the handheld's faults, and list loops that do
// not end on their own.
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

using handheld::Database;
using handheld::Fault;
using handheld::Model;
using handheld::Record;

// Runs whole conduit flows through the Sync API against a simulated handheld: the transport hands
// each request to the command layer, which works on the model, so a test can prepare the model
// first and inspect it afterwards. SetUp adds MemoDB before the three ROM databases, and Memo()
// relies on that order. Faults are tied to a command's place in the session, counted from 1, and
// the system information request made by SyncInit takes the first place.
class SyncSimulatedHandheldTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    Database memo;
    memo.name = "MemoDB";
    memo.type = 0x44415441;
    memo.creator = 0x6D656D6F;
    // The tests count on this mix. 0x101 is dirty, 0x103 deleted, 0x104 deleted and archived, so
    // three of the five records are read as modified; category 2 holds 0x103 and 0x105.
    memo.records = {Record{0x101, handheld::kAttrDirty, 1, {'a'}}, Record{0x102, 0, 1, {'b'}},
                    Record{0x103, handheld::kAttrDeleted, 2, {}},
                    Record{0x104, handheld::kAttrDeleted | handheld::kAttrArchive, 3, {'d'}},
                    Record{0x105, 0, 2, {'e'}}};
    model.AddDatabase(memo);
    for (int i = 0; i < 3; ++i) {
      Database rom;
      rom.name = "Rom" + std::to_string(i);
      rom.inRom = true;
      model.AddDatabase(rom);
    }
  }
  uint8_t Open(const char* name = "MemoDB") {
    uint8_t handle = 0;
    EXPECT_EQ(SyncOpenDB(name, 0, &handle, 0xE0), 0);
    return handle;
  }
  Database& Memo() { return model.databases[0]; }
};

TEST_F(SyncSimulatedHandheldTest, FastSyncReadsEveryModifiedRecordOnce) {
  ASSERT_EQ(StartSimulated(), 0);
  const uint8_t handle = Open();
  std::vector<std::pair<uint32_t, uint8_t>> seen;
  uint8_t buffer[16];
  for (;;) {
    HandheldRecordBlock rec{};
    rec.handle = handle;
    rec.bufferSize = sizeof buffer;
    rec.buffer = buffer;
    const SyncResult result = SyncReadNextModifiedRec(&rec);
    if (result == SR_NOT_FOUND) break;
    ASSERT_EQ(result, 0);
    seen.emplace_back(+rec.recordId, +rec.attributes);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint8_t>>{
                      {0x101, 0x40}, {0x103, 0x80}, {0x104, 0x88}}));
  ASSERT_EQ(SyncResetRecordIndex(handle), 0);
  HandheldRecordBlock again{};
  again.handle = handle;
  EXPECT_EQ(SyncReadNextModifiedRec(&again), 0);
  EXPECT_EQ(+again.recordId, 0x101u);

  // Purging takes out 0x103 and 0x104, which leaves the three records counted below. Resetting the
  // flags then clears the dirty bit of 0x101 but keeps the record.
  EXPECT_EQ(SyncPurgeDeletedRecs(handle), 0);
  EXPECT_EQ(SyncResetSyncFlags(handle), 0);
  uint16_t count = 0;
  EXPECT_EQ(SyncGetDBRecordCount(handle, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Memo().records[0].attributes, 0);
  EXPECT_EQ(SyncCloseDB(handle), 0);
  EXPECT_TRUE(model.open.empty());
}

TEST_F(SyncSimulatedHandheldTest, CategoriesMoveAndPurge) {
  ASSERT_EQ(StartSimulated(), 0);
  const uint8_t handle = Open();
  EXPECT_EQ(SyncChangeCategory(handle, 2, 5), 0);
  HandheldRecordBlock rec{};
  rec.handle = handle;
  rec.category = 5;
  // Records 0x103 and 0x105 have moved from category 2 to 5. The read returns 0x103 although it is
  // marked deleted, and the purge below removes both, taking five records down to three.
  ASSERT_EQ(SyncReadNextRecInCategory(&rec), 0);
  EXPECT_EQ(+rec.recordId, 0x103u);
  EXPECT_EQ(+rec.category, 5);
  EXPECT_EQ(SyncPurgeAllRecsInCategory(handle, 5), 0);
  EXPECT_EQ(Memo().records.size(), 3u);
  EXPECT_EQ(SyncPurgeAllRecs(handle), 0);
  EXPECT_TRUE(Memo().records.empty());
}

TEST_F(SyncSimulatedHandheldTest, IdListComesInPiecesUntilTheEnd) {
  model.idsPerReply = 2;
  ASSERT_EQ(StartSimulated(), 0);
  const uint8_t handle = Open();
  uint32_t ids[10] = {};
  RecordIdListBlock list{handle, 1, 10, 0, 0, ids};
  EXPECT_EQ(SyncReadPositionXMap(&list), 0);  // the handheld's "not found" ends it
  // Positions 1 to 4 hold four ids, fetched two per reply, so the next index is one past the last.
  // The ids stay in handheld byte order, hence the conversions below, and the slot after them is
  // untouched.
  EXPECT_EQ(+list.nextIndex, 5);
  EXPECT_EQ(SyncHHToHostDWord(ids[0]), 0x102u);
  EXPECT_EQ(SyncHHToHostDWord(ids[3]), 0x105u);
  EXPECT_EQ(ids[4], 0u);
}

TEST_F(SyncSimulatedHandheldTest, ResourcesRoundTrip) {
  Database app;
  app.name = "App";
  model.AddDatabase(app);
  ASSERT_EQ(StartSimulated(), 0);
  const uint8_t handle = Open("App");
  uint8_t code[] = {0xC0, 0xDE, 0x01};
  HandheldRecordBlock res{};
  res.handle = handle;
  res.recordId = 0x636F6465;
  res.index = 1000;
  res.dataSize = sizeof code;
  res.buffer = code;
  ASSERT_EQ(SyncWriteResourceRec(&res), 0);
  uint8_t back[8] = {};
  HandheldRecordBlock read{};
  read.handle = handle;
  read.bufferSize = sizeof back;
  read.buffer = back;
  // The index goes in as zero and comes back as 1000, the resource's id, so the block has to be
  // set up again before another read by position.
  ASSERT_EQ(SyncReadResRecordByIndex(&read, 1), 0);
  EXPECT_EQ(+read.recordId, 0x636F6465u);
  EXPECT_EQ(+read.index, 1000);
  EXPECT_EQ(Bytes(back, back + 3), Bytes(code, code + 3));
  EXPECT_EQ(SyncDeleteResourceRec(&res), 0);
  EXPECT_EQ(SyncDeleteResourceRec(&res), SR_NOT_FOUND);
  ASSERT_EQ(SyncWriteResourceRec(&res), 0);
  EXPECT_EQ(SyncDeleteAllResourceRec(handle), 0);
  EXPECT_TRUE(model.databases.back().resources.empty());
}

TEST_F(SyncSimulatedHandheldTest, FindReportsTheDatabaseAndItsSizes) {
  Memo().appBlock = Bytes(40, 1);
  ASSERT_EQ(StartSimulated(), 0);
  FindDbQuery byType{};
  byType.optionFlags = 0x40;
  byType.select = 0x80;
  byType.typeCreator = {0x44415441, 0x6D656D6F};
  FindDbResult r{};
  ASSERT_EQ(SyncFindDbByTypeCreator(&byType, &r), 0);
  EXPECT_STREQ(r.name, "MemoDB");
  EXPECT_EQ(+r.values[0], 5u);   // records
  EXPECT_EQ(+r.values[3], 40u);  // application block
  EXPECT_EQ(+r.databaseIdA, Memo().localId);
  byType.select = 0;  // go on: no other match
  EXPECT_EQ(SyncFindDbByTypeCreator(&byType, &r), SR_NOT_FOUND);
  FindDbQuery byName{};
  byName.byName.name = "Rom1";
  ASSERT_EQ(SyncFindDbByName(&byName, &r), 0);
  // Rom1 is the third database in the model but the second in ROM, so this index counts within
  // ROM, from zero.
  EXPECT_EQ(+r.index, 1);
  EXPECT_EQ(+r.values[0], 0u);  // not asked for
}

TEST_F(SyncSimulatedHandheldTest, HandheldErrorAtTheNthCommandIsMapped) {
  layer.AddFault(Fault::Error(3, 8));  // 1 system information, 2 open, 3 count
  ASSERT_EQ(StartSimulated(), 0);
  const uint8_t handle = Open();
  uint16_t count = 0;
  // Handheld error 8 becomes this result. The fault hits command 3 alone, so the same call
  // succeeds as command 4 in the session that is still open.
  EXPECT_EQ(SyncGetDBRecordCount(handle, &count), SR_TOO_MANY_FILES);
  EXPECT_EQ(SyncGetDBRecordCount(handle, &count), 0);
}

TEST_F(SyncSimulatedHandheldTest, BadRepliesAndALostLinkAreResults) {
  layer.AddFault(Fault::Short(2, 6));
  layer.AddFault(Fault::Malformed(3));
  layer.AddFault(Fault::Drop(4));
  ASSERT_EQ(StartSimulated(), 0);
  uint8_t handle = 0;
  // The two opens are commands 2 and 3. A cut reply and a malformed one both end as a missing
  // argument, and neither closes the session, so the user read goes out as command 4 and meets the
  // dropped link.
  EXPECT_EQ(SyncOpenDB("MemoDB", 0, &handle, 0xE0), SR_ARG_MISSING);
  EXPECT_EQ(SyncOpenDB("MemoDB", 0, &handle, 0xE0), SR_ARG_MISSING);
  UserIdentityBlock user{};
  EXPECT_EQ(SyncReadUserID(&user), SR_CONNECTION_LOST);
}

TEST_F(SyncSimulatedHandheldTest, SlowHandheldShowsInTheDuration) {
  layer.AddFault(Fault::Delay(2, 1250));
  ASSERT_EQ(StartSimulated(0x08), 0);
  log.clear();
  EXPECT_EQ(SyncRebootSystem(), 0);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].text, "Duration - 1.250 seconds\n");
  EXPECT_TRUE(model.resetRequested);
}

TEST_F(SyncSimulatedHandheldTest, ListLoopsThatNeverSayDoneEnd) {
  model.listEntriesPerReply = 2;
  for (Model::ListQuirk quirk : {Model::ListQuirk::kAlwaysMore, Model::ListQuirk::kRepeatLast}) {
    model.listQuirk = quirk;
    ASSERT_EQ(StartSimulated(), 0);
    std::vector<DatabaseListEntry> list(100);
    int32_t count = 100;
    // The count goes in as the room in the list, 100, and comes back as the entries filled, 3.
    // MemoDB is left out because this list covers ROM only.
    EXPECT_EQ(SyncReadDBList(0, 0, 0, list.data(), &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(list[2].name, "Rom2");

    model.card.reportsCounts = false;
    StorageCardBlock card{};
    EXPECT_EQ(SyncReadSingleCardInfo(&card), 0);
    EXPECT_EQ(+card.ramDatabaseCount, 1);
    EXPECT_EQ(+card.romDatabaseCount, 3);
    // Start built a new transport, so this counts the current turn alone. The bound is what shows
    // that the loops stop by themselves even though the handheld keeps offering entries.
    EXPECT_LT(SentCount(), 30u);
    SyncDeInit();
  }
}

TEST_F(SyncSimulatedHandheldTest, PreferencesAndFeatures) {
  model.features[{0x6E65746C, 0}] = 0x00010002;
  ASSERT_EQ(StartSimulated(), 0);
  uint8_t data[] = {9, 8, 7, 6};
  PreferenceBlock pref{};
  pref.creator = 0x6D656D6F;
  pref.preferenceId = 1;
  pref.version = 2;
  pref.backedUp = 1;
  pref.bufferSize = sizeof data;
  pref.buffer = data;
  ASSERT_EQ(SyncWriteAppPreference(&pref), 0);
  uint8_t back[2] = {};
  // Four bytes are wanted but the buffer holds two: handheldSize reports the full 4 and
  // bytesCopied the 2 that fit. Creator and id are still set from the write.
  pref.bytesWanted = 4;
  pref.bufferSize = sizeof back;
  pref.buffer = back;
  ASSERT_EQ(SyncReadAppPreference(&pref), 0);
  EXPECT_EQ(+pref.handheldSize, 4);
  EXPECT_EQ(+pref.bytesCopied, 2);
  EXPECT_EQ(Bytes(back, back + 2), (Bytes{9, 8}));
  pref.backedUp = 0;  // the other set: not there
  EXPECT_EQ(SyncReadAppPreference(&pref), SR_NOT_FOUND);
  uint32_t value = 0;
  EXPECT_EQ(SyncReadFeature(0x6E65746C, 0, &value), 0);
  EXPECT_EQ(value, 0x00010002u);
}

TEST_F(SyncSimulatedHandheldTest, ApplicationAndModuleCalls) {
  model.application = [](uint32_t creator, uint32_t type, uint16_t action, const Bytes& data) {
    handheld::CallResult r;
    // The callback returns the action plus one and echoes the data with the low bytes of creator
    // and type appended. Action 7 thus gives 8, and 0x61626364 adds 0x64.
    r.resultCode = action + 1;
    r.data = data;
    r.data.push_back(static_cast<uint8_t>(creator));
    r.data.push_back(static_cast<uint8_t>(type));
    return r;
  };
  ASSERT_EQ(StartSimulated(), 0);
  uint8_t in[] = {1, 2};
  uint8_t out[8] = {};
  AppCallBlock call{0x61626364, 7, 0, sizeof in, in};
  // The size goes in as the room in the buffer, 8, and comes back as the length of the answer, 4.
  AppCallBlock result{0, 0, 0, sizeof out, out};
  ASSERT_EQ(SyncCallApplication(&call, &result), 0);
  EXPECT_EQ(+result.resultCode, 8);
  EXPECT_EQ(+result.dataSize, 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0x64, 0}));
  ModuleCallBlock module{};
  module.creator = 0x61626364;
  module.type = 0x6C696272;
  module.actionCode = 3;
  module.parameterSize = sizeof in;
  module.parameters = in;
  module.resultBufferSize = sizeof out;
  module.resultBuffer = out;
  ASSERT_EQ(SyncCallRemoteModule(&module), 0);
  EXPECT_EQ(+module.resultCode, 4u);
  EXPECT_EQ(+module.resultSize, 4u);
  // The last byte is the low byte of the module's type, 0x6C696272; the application call above
  // passed no type and got zero there.
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0x64, 0x72}));
}

}  // namespace
}  // namespace synctest
