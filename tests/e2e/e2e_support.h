// What the end-to-end sessions share, whatever the link: the handheld they
// start from, the session the desktop runs over a connected transport, and
// what the handheld holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "synclib/sync_api.h"
#include "tests/handheld/commands/model.h"

namespace e2e {

inline constexpr uint32_t kMemo = 0x6D656D6F;  // 'memo'
inline constexpr uint32_t kData = 0x44415441;  // 'DATA'

// Appends three databases to whatever the model already holds, so a fixture can add its own
// afterwards. RunSession and ExpectSessionChanges repeat these names, ids and sizes as literals; a
// change here has to be made there too.
inline void FillModel(handheld::Model& model) {
  using handheld::Bytes;
  using handheld::Database;
  using handheld::Record;
  // RunSession expects this value back as version 3 with minor 5.
  model.romVersion = 0x03503000;
  model.productId = {'v', 'o', 'r', 'n'};
  model.userName = "Ann Smith";
  model.userId = 0x1234;
  model.password = {0x5A, 0xA5};
  Database memo;
  memo.name = "MemoDB";
  memo.type = kData;
  memo.creator = kMemo;
  // Twenty equal bytes: RunSession overwrites the first with 0x99, and the length must still be 20
  // afterwards.
  memo.appBlock = Bytes(20, 0x11);
  // One record for each state the session exercises: 0x501 is modified, 0x502 is unchanged until
  // the session deletes it, and 0x503 is already deleted and waits for the purge. Their order
  // matters, because the session reads index 1 and expects 0x502.
  memo.records = {Record{0x501, handheld::kAttrDirty, 1, {'o', 'n', 'e'}},
                  Record{0x502, 0, 1, {'t', 'w', 'o'}},
                  Record{0x503, handheld::kAttrDeleted, 0, {}}};
  model.AddDatabase(memo);
  Database old;
  old.name = "OldDB";
  model.AddDatabase(old);
  Database rom;
  rom.name = "System";
  // Keeps this database out of the list RunSession reads, which expects two entries from the three
  // databases added here.
  rom.inRom = true;
  model.AddDatabase(rom);
}

// Zeroes every field not passed in. For a read, size is the room in the buffer; for a write,
// callers pass 0 and set dataSize themselves. The block borrows the buffer, which must outlive it.
inline HandheldRecordBlock RecordBlock(uint8_t handle, uint8_t* buffer, uint16_t size) {
  HandheldRecordBlock r{};
  r.handle = handle;
  r.bufferSize = size;
  r.buffer = buffer;
  return r;
}

// From SyncInit to SyncDeInit over a connected transport.
inline void RunSession(CTransportBase* transport) {
  // A failed ASSERT returns from this function alone and skips the remaining steps, so a caller
  // that must stop as well has to check for a fatal failure.
  ASSERT_EQ(SyncInit(transport), 0);

  // Zero-filled because the product id is four bytes without a terminator; the zeros after it let
  // the string comparison below stop.
  uint8_t productId[16] = {};
  SystemInfoBlock sys{};
  sys.productIdBufSize = sizeof productId;
  sys.productId = productId;
  ASSERT_EQ(SyncReadSystemInfo(&sys), 0);
  EXPECT_EQ(sys.productIdLength, 4);
  EXPECT_STREQ(reinterpret_cast<char*>(productId), "vorn");
  uint16_t minor = 0;
  EXPECT_EQ(SyncGetHHOSVersion(&minor), 3);
  EXPECT_EQ(minor, 5);

  UserIdentityBlock user{};
  ASSERT_EQ(SyncReadUserID(&user), 0);
  EXPECT_STREQ(user.userName, "Ann Smith");
  // The unary plus hands the macro a copied value, promoted to int when the field is narrower,
  // instead of a reference to the struct member.
  EXPECT_EQ(+user.userId, 0x1234u);
  EXPECT_EQ(+user.passwordLength, 2u);

  DatabaseListEntry list[8];
  // Goes in as the capacity of list and comes back as the number of entries filled in.
  int32_t count = 8;
  ASSERT_EQ(SyncReadDBList(0, 0, 1, list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].name, "MemoDB");
  EXPECT_STREQ(list[1].name, "OldDB");

  int32_t token = 0;
  ASSERT_EQ(SyncRegisterConduit(&token), 0);
  uint8_t memo = 0;
  ASSERT_EQ(SyncOpenDB("MemoDB", 0, &memo, 0xE0), 0);

  uint8_t buffer[64];
  HandheldRecordBlock byIndex = RecordBlock(memo, buffer, sizeof buffer);
  // Indexes count from 0, so 1 is the second record, 0x502.
  byIndex.index = 1;
  ASSERT_EQ(SyncReadRecordByIndex(&byIndex), 0);
  EXPECT_EQ(+byIndex.recordId, 0x502u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), byIndex.dataSize), "two");
  // Shares the buffer with the previous read, whose text therefore has to be checked before this
  // call.
  HandheldRecordBlock byId = RecordBlock(memo, buffer, sizeof buffer);
  byId.recordId = 0x501;
  ASSERT_EQ(SyncReadRecordById(&byId), 0);
  EXPECT_EQ(+byId.index, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), byId.dataSize), "one");
  HandheldRecordBlock modified = RecordBlock(memo, buffer, sizeof buffer);
  // Has to come before SyncResetSyncFlags, after which 0x501 would no longer count as modified.
  ASSERT_EQ(SyncReadNextModifiedRec(&modified), 0);
  EXPECT_EQ(+modified.recordId, 0x501u);
  EXPECT_EQ(+modified.attributes, 0x40);

  uint8_t text[] = {'n', 'e', 'w'};
  HandheldRecordBlock added = RecordBlock(memo, text, 0);
  added.dataSize = sizeof text;
  added.category = 2;
  ASSERT_EQ(SyncWriteRec(&added), 0);
  // The block went in with record id 0, so a nonzero id here is the one assigned to the new
  // record.
  EXPECT_NE(+added.recordId, 0u);
  HandheldRecordBlock gone = RecordBlock(memo, nullptr, 0);
  gone.recordId = 0x502;
  ASSERT_EQ(SyncDeleteRec(&gone), 0);
  // Removes 0x503, which was deleted before the session began. With 0x502 deleted and one record
  // added, 3 - 1 - 1 + 1 leaves 2.
  ASSERT_EQ(SyncPurgeDeletedRecs(memo), 0);

  uint8_t block[800];
  InfoBlockBuffer app{};
  app.bufferSize = sizeof block;
  app.buffer = block;
  ASSERT_EQ(SyncReadDBAppInfoBlock(memo, &app), 0);
  EXPECT_EQ(+app.blockSize, 20);
  // Changes one byte of the block just read and sends the same block back, so the other 19 bytes
  // and the size carry over.
  block[0] = 0x99;
  ASSERT_EQ(SyncWriteDBAppInfoBlock(memo, &app), 0);
  ASSERT_EQ(SyncResetSyncFlags(memo), 0);
  ASSERT_EQ(SyncCloseDB(memo), 0);

  CreateDbBlock created{};
  created.creator = kMemo;
  created.type = kData;
  std::strcpy(created.name, "NewDB");
  ASSERT_EQ(SyncCreateDB(&created), 0);
  uint8_t one[] = {1};
  // SyncCreateDB leaves the new database open and returns its handle, so no SyncOpenDB is needed,
  // but the handle still has to be closed.
  HandheldRecordBlock first = RecordBlock(created.handle, one, 0);
  first.dataSize = 1;
  ASSERT_EQ(SyncWriteRec(&first), 0);
  ASSERT_EQ(SyncCloseDB(created.handle), 0);
  ASSERT_EQ(SyncDeleteDB("OldDB", 0), 0);

  uint8_t prefData[] = {7, 7, 7};
  PreferenceBlock pref{};
  pref.creator = kMemo;
  pref.preferenceId = 1;
  pref.version = 4;
  pref.bufferSize = sizeof prefData;
  pref.buffer = prefData;
  ASSERT_EQ(SyncWriteAppPreference(&pref), 0);
  uint8_t prefBack[8] = {};
  // The same block now serves for reading: bufferSize changes from the 3 bytes written to the 8
  // bytes of room, and bytesCopied must report 3.
  pref.bytesWanted = sizeof prefBack;
  pref.bufferSize = sizeof prefBack;
  pref.buffer = prefBack;
  ASSERT_EQ(SyncReadAppPreference(&pref), 0);
  EXPECT_EQ(+pref.bytesCopied, 3);
  EXPECT_EQ(+pref.version, 4);

  NetSyncBlock net{};
  // Names the three fields filled in below as the ones to be written.
  net.modifyFlags = kNetSyncWriteFerrylink | kNetSyncWriteHostName | kNetSyncWriteAddress;
  net.ferrylink = 1;
  std::strcpy(net.hostName, "desk.example");
  std::strcpy(net.hostAddress, "192.0.2.7");
  ASSERT_EQ(SyncWriteNetSyncInfo(&net), 0);

  // The first entry carries its own newline and the second has none; the handheld's log must join
  // them exactly as "Memo synced\nOK".
  ASSERT_EQ(SyncAddLogEntry("Memo synced\n"), 0);
  ASSERT_EQ(SyncAddLogEntry("OK"), 0);
  ASSERT_EQ(SyncUnRegisterConduit(token), 0);
  ASSERT_EQ(SyncEndOfSync(0), 0);
  ASSERT_EQ(SyncDeInit(), 0);
}

// What the handheld holds after RunSession.
inline void ExpectSessionChanges(handheld::Model& model) {
  using handheld::Bytes;
  // Fatal, because the checks below mean little if the session never reached its end.
  ASSERT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, 0);
  EXPECT_EQ(model.conduitsOpened, 1);
  EXPECT_EQ(model.log, "Memo synced\nOK");
  EXPECT_EQ(model.netSync.ferrylink, 1);
  EXPECT_EQ(model.netSync.hostName, "desk.example");
  EXPECT_EQ(model.netSync.address, "192.0.2.7");
  // Both the MemoDB handle and the one from SyncCreateDB must have been closed.
  EXPECT_TRUE(model.open.empty());
  EXPECT_EQ(model.FindDatabase("OldDB", 0), nullptr);
  const handheld::Database* newDb = model.FindDatabase("NewDB", 0);
  ASSERT_NE(newDb, nullptr);
  EXPECT_EQ(newDb->creator, kMemo);
  ASSERT_EQ(newDb->records.size(), 1u);
  EXPECT_EQ(newDb->records[0].data, Bytes{1});
  const handheld::Database* memoDb = model.FindDatabase("MemoDB", 0);
  ASSERT_NE(memoDb, nullptr);
  ASSERT_EQ(memoDb->records.size(), 2u);  // two left: 0x502 deleted, 0x503 purged, one added
  EXPECT_EQ(memoDb->records[0].id, 0x501u);
  EXPECT_EQ(memoDb->records[0].attributes, 0);  // sync flags reset
  // With 0x502 and 0x503 gone, the added record follows 0x501 directly.
  EXPECT_EQ(memoDb->records[1].data, (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(memoDb->records[1].category, 2);
  ASSERT_TRUE(memoDb->appBlock.has_value());
  EXPECT_EQ(memoDb->appBlock->size(), 20u);
  EXPECT_EQ((*memoDb->appBlock)[0], 0x99);
  const auto pref1 = model.preferences.find({kMemo, 1, false});
  ASSERT_NE(pref1, model.preferences.end());
  EXPECT_EQ(pref1->second.data, (Bytes{7, 7, 7}));
}

}  // namespace e2e
