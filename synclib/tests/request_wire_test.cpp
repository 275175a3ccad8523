// Every request form on the wire, against bytes written down from the command
// table; the request-buffer cache; lengths that do not fit their field.
#include <cstdlib>

#include "synclib/core/request_buffer.h"
#include "synclib/core/requests.h"
#include "synclib/tests/sync_test_support.h"

namespace synctest {
namespace {

// Worked out as 946684800 for 2000-01-01, plus 86400 for one day, plus 11045 for 03:04:05. Each
// date field has a different value, so swapped bytes show up on the wire as 07 D0 01 02 03 04 05
// 00.
constexpr SyncTime k20000102_030405 = 946782245;  // UTC
// Four different bytes, 61 62 63 64, so a wrong byte order in a creator field cannot pass
// unnoticed.
constexpr uint32_t kAbcd = 0x61626364;

// One row of the parameterised test. The name becomes part of the test name, call issues the
// request, and expected is the complete first packet it must send.
struct WireCase {
  const char* name;
  std::function<void()> call;
  Bytes expected;
};

// Value-initialises the block, so the attributes, category and data size stay 0 unless a case sets
// them afterwards. Reads take their room from bufferSize, while the record writes below set
// dataSize instead.
HandheldRecordBlock Rec(uint8_t handle, uint32_t id, uint16_t index, uint16_t bufferSize = 0,
                        uint8_t* buffer = nullptr) {
  HandheldRecordBlock r{};
  r.handle = handle;
  r.recordId = id;
  r.index = index;
  r.bufferSize = bufferSize;
  r.buffer = buffer;
  return r;
}

// Landing place for replies to the read cases. The largest size they announce is 800, so it must
// stay at least that big.
uint8_t gBuffer[1024];

// Builds the rows without issuing a request; the lambdas run later in the test body. Expected
// bytes are the command, the argument count, then an argument's id, length and data. The short
// form has a one-byte length, as in 0x20 0x09. The long form sets 0x80 in the id, then has a zero
// byte and a two-byte length, as in 0xA0 0x00 0x00 0x07. The command decides the form, not the
// size: the user info write uses the short one for 26 bytes, the application block write the long
// one for 7. Wider numbers travel high byte first.
std::vector<WireCase> Cases() {
  return {
      {"ReadUserInfo",
       [] {
         UserIdentityBlock u{};
         SyncReadUserID(&u);
       },
       {0x10, 0x00}},
      {"WriteUserInfo",
       [] {
         UserIdentityBlock u{};
         // The name length is not set here, yet 4 is expected on the wire, because it is counted
         // from the text with its NUL. The argument is 22 fixed bytes plus those 4, which gives
         // 0x1A.
         std::strcpy(u.userName, "Ann");
         u.userId = 0x01020304;
         u.viewerId = 0x05060708;
         u.lastSyncPcId = 0x0A0B0C0D;
         u.lastSyncDate = k20000102_030405;
         SyncWriteUserID(&u);
       },
       {0x11, 0x01, 0x20, 0x1A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C,
        0x0D, 0x07, 0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0xFF, 0x04, 'A',  'n',  'n',  0x00}},
      {"GetSysDateTime",
       [] {
         SyncTime t;
         SyncReadSysDateTime(&t);
       },
       {0x13, 0x00}},
      {"SetSysDateTime",
       [] { SyncWriteSysDateTime(k20000102_030405); },
       {0x14, 0x01, 0x20, 0x08, 0x07, 0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00}},
      {"SetSysDateTimeNoDate",
       [] { SyncWriteSysDateTime(0); },
       {0x14, 0x01, 0x20, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ReadStorageInfo",
       [] {
         StorageCardBlock c{};
         c.card = 1;
         SyncReadSingleCardInfo(&c);
       },
       {0x15, 0x01, 0x20, 0x02, 0x01, 0x00}},
      {"ReadDBListOneRam",
       [] {
         DatabaseListEntry e[1];
         int32_t n = 1;
         // The third argument 1 with room for one entry gives the flag byte 0x80; the start index
         // 5 fills the last two bytes.
         SyncReadDBList(0, 5, 1, e, &n);
       },
       {0x16, 0x01, 0x20, 0x04, 0x80, 0x00, 0x00, 0x05}},
      {"ReadDBListSeveralRom",
       [] {
         DatabaseListEntry e[3];
         int32_t n = 3;
         // The third argument 0 with room for three entries gives 0x60 instead. The start index
         // 0x0105 has two different bytes to pin their order.
         SyncReadDBList(2, 0x0105, 0, e, &n);
       },
       {0x16, 0x01, 0x20, 0x04, 0x60, 0x02, 0x01, 0x05}},
      {"OpenDB",
       [] {
         uint8_t h;
         // The card comes first and the mode second on the wire, although the mode is the last
         // parameter. The length 9 is those two bytes plus six letters and the NUL.
         SyncOpenDB("MemoDB", 1, &h, 0x80);
       },
       {0x17, 0x01, 0x20, 0x09, 0x01, 0x80, 'M', 'e', 'm', 'o', 'D', 'B', 0x00}},
      {"CreateDB",
       [] {
         // The creator travels before the type here. The fixed part takes 14 bytes, including a
         // zero byte after the card, and the name with its NUL brings it to 0x10.
         CreateDbBlock db{};
         db.creator = 0x6D656D6F;
         db.type = 0x44415441;
         db.card = 0;
         db.flags = 0x0008;
         db.version = 1;
         std::strcpy(db.name, "X");
         SyncCreateDB(&db);
       },
       {0x18, 0x01, 0x20, 0x10, 0x6D, 0x65, 0x6D, 0x6F, 0x44, 0x41,
        0x54, 0x41, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 'X',  0x00}},
      {"CloseDB", [] { SyncCloseDB(3); }, {0x19, 0x01, 0x20, 0x01, 0x03}},
      {"CloseDBWithOption", [] { SyncCloseDBEx(3, 0x80); }, {0x19, 0x01, 0x22, 0x02, 0x03, 0x80}},
      {"DeleteDB", [] { SyncDeleteDB("X", 1); }, {0x1A, 0x01, 0x20, 0x04, 0x01, 0x00, 'X', 0x00}},
      {"ReadAppBlock",
       [] {
         InfoBlockBuffer b{};
         // 800 is 0x0320, the last two bytes. The two zero bytes before it are the offset, so the
         // read starts at the beginning of the block.
         b.bufferSize = 800;
         b.buffer = gBuffer;
         SyncReadDBAppInfoBlock(2, &b);
       },
       {0x1B, 0x01, 0x20, 0x06, 0x02, 0x00, 0x00, 0x00, 0x03, 0x20}},
      {"ReadSortBlock",
       [] {
         InfoBlockBuffer b{};
         b.bufferSize = 16;
         b.buffer = gBuffer;
         SyncReadDBSortInfoBlock(2, &b);
       },
       {0x1D, 0x01, 0x20, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10}},
      {"WriteAppBlockSendsBlockSize",
       [] {
         static uint8_t data[] = {0xAA, 0xBB, 0xCC, 0xDD};
         InfoBlockBuffer b{};
         // The two sizes differ on purpose: blockSize 3 decides what travels, so 0xDD stays behind
         // and the argument is 4 + 3 = 7 bytes.
         b.bufferSize = 4;
         b.blockSize = 3;
         b.buffer = data;
         SyncWriteDBAppInfoBlock(2, &b);
       },
       {0x1C, 0x01, 0xA0, 0x00, 0x00, 0x07, 0x02, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC}},
      {"WriteSortBlockSendsBufferSize",
       [] {
         static uint8_t data[] = {0xAA, 0xBB, 0xCC, 0xDD};
         InfoBlockBuffer b{};
         // The same values as for the application block, but here bufferSize decides: four data
         // bytes travel and the length is 4 + 4 = 8.
         b.bufferSize = 4;
         b.blockSize = 3;
         b.buffer = data;
         SyncWriteDBSortInfoBlock(2, &b);
       },
       {0x1E, 0x01, 0xA0, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}},
      {"ReadNextModifiedRec",
       [] {
         auto r = Rec(2, 0, 0);
         SyncReadNextModifiedRec(&r);
       },
       {0x1F, 0x01, 0x20, 0x01, 0x02}},
      {"ReadRecordByIdSendsCallersId",
       [] {
         // The id takes four bytes, followed by a zero offset and the buffer size 0x0100 as the
         // length to read, 10 bytes with the handle and its pad.
         auto r = Rec(2, 0x00A00001, 0, 0x100, gBuffer);
         SyncReadRecordById(&r);
       },
       {0x20, 0x01, 0x20, 0x0A, 0x02, 0x00, 0x00, 0xA0, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}},
      {"ReadRecordByIndexSendsCallersIndex",
       [] {
         // The same command as the read by id, but argument id 0x21 tells the device to expect a
         // two-byte index, which shortens the argument from 10 bytes to 8.
         auto r = Rec(2, 0, 7, 16, gBuffer);
         SyncReadRecordByIndex(&r);
       },
       {0x20, 0x01, 0x21, 0x08, 0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x10}},
      {"ReadNextRecInCategorySendsCallersCategory",
       [] {
         auto r = Rec(2, 0, 0);
         r.category = 6;
         SyncReadNextRecInCategory(&r);
       },
       {0x32, 0x01, 0x20, 0x02, 0x02, 0x06}},
      {"ReadNextModifiedRecInCategory",
       [] {
         auto r = Rec(2, 0, 0);
         r.category = 0x0106;  // only the low byte travels
         SyncReadNextModifiedRecInCategory(&r);
       },
       {0x33, 0x01, 0x20, 0x02, 0x02, 0x06}},
      {"WriteRecord",
       [] {
         static uint8_t data[] = {1, 2, 3};
         auto r = Rec(2, 0, 0, 0, data);
         r.attributes = 0x40;
         r.category = 3;
         // The argument is an 8-byte head plus the data, so 3 bytes give 0x0B. The head holds the
         // handle, 0x80, the record id, the attributes and the category.
         r.dataSize = 3;
         SyncWriteRec(&r);
       },
       {0x21, 0x01, 0xA0, 0x00, 0x00, 0x0B, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00, 0x40, 0x03, 1, 2,
        3}},
      {"WriteDeletedRecordWithoutData",
       [] {
         // With no buffer and a data size of 0 the argument is the 8-byte head alone, so the null
         // pointer needs no data behind it.
         auto r = Rec(2, 0x01020304, 0);
         r.attributes = 0x80;
         SyncWriteRec(&r);
       },
       {0x21, 0x01, 0xA0, 0x00, 0x00, 0x08, 0x02, 0x80, 0x01, 0x02, 0x03, 0x04, 0x80, 0x00}},
      {"DeleteRecord",
       [] {
         // The byte after the handle is 0 for a single record. The two purge cases below use the
         // same command with 0x80 there for the whole database and 0x40 for one category, whose
         // number then sits in the low byte of the id.
         auto r = Rec(2, 0x11223344, 0);
         SyncDeleteRec(&r);
       },
       {0x22, 0x01, 0x20, 0x06, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44}},
      {"PurgeAllRecords",
       [] { SyncPurgeAllRecs(2); },
       {0x22, 0x01, 0x20, 0x06, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"PurgeAllRecordsInCategory",
       [] { SyncPurgeAllRecsInCategory(2, 5); },
       {0x22, 0x01, 0x20, 0x06, 0x02, 0x40, 0x00, 0x00, 0x00, 0x05}},
      {"ReadResourceWithData",
       [] {
         auto r = Rec(2, 0, 1, 0x40, gBuffer);
         // The second argument 1 asks for the data, so the buffer size 0x40 goes out as the length
         // to read.
         SyncReadResRecordByIndex(&r, 1);
       },
       {0x23, 0x01, 0x20, 0x08, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40}},
      {"ReadResourceWithoutData",
       [] {
         auto r = Rec(2, 0, 1, 0x40, gBuffer);
         // With 0 the length on the wire is 0, even though the block still offers a buffer of 0x40
         // bytes.
         SyncReadResRecordByIndex(&r, 0);
       },
       {0x23, 0x01, 0x20, 0x08, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"WriteResource",
       [] {
         static uint8_t data[] = {0xEE, 0xFF};
         // The recordId field supplies the four-byte resource type and index the two-byte id after
         // it. The head is 10 bytes with the data size, so two data bytes make 0x0C.
         auto r = Rec(2, 0x636F6465, 1, 0, data);
         r.dataSize = 2;
         SyncWriteResourceRec(&r);
       },
       {0x24, 0x01, 0xA0, 0x00, 0x00, 0x0C, 0x02, 0x00, 0x63, 0x6F, 0x64, 0x65, 0x00, 0x01, 0x00,
        0x02, 0xEE, 0xFF}},
      {"DeleteResource",
       [] {
         auto r = Rec(2, 0x636F6465, 1);
         SyncDeleteResourceRec(&r);
       },
       {0x25, 0x01, 0x20, 0x08, 0x02, 0x00, 0x63, 0x6F, 0x64, 0x65, 0x00, 0x01}},
      {"DeleteAllResources",
       [] { SyncDeleteAllResourceRec(2); },
       {0x25, 0x01, 0x20, 0x08, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"CleanUpDatabase", [] { SyncPurgeDeletedRecs(2); }, {0x26, 0x01, 0x20, 0x01, 0x02}},
      {"ResetSyncFlags", [] { SyncResetSyncFlags(2); }, {0x27, 0x01, 0x20, 0x01, 0x02}},
      {"CallApplication",
       [] {
         static uint8_t data[] = {1, 2};
         // The head is creator, action code and data size, 8 bytes. The third value in the block
         // has no place on the wire.
         AppCallBlock call{kAbcd, 7, 0, 2, data};
         AppCallBlock result{};
         SyncCallApplication(&call, &result);
       },
       {0x28, 0x01, 0xA0, 0x00, 0x00, 0x0A, 0x61, 0x62, 0x63, 0x64, 0x00, 0x07, 0x00, 0x02, 1, 2}},
      {"CallRemoteModule",
       [] {
         static uint8_t data[] = {9};
         // Shares its command with the application call and is told apart by argument id 0xA1. The
         // head is 22 bytes: creator, type, action code, a four-byte parameter size and eight
         // zeros. One parameter byte makes 0x17.
         ModuleCallBlock call{};
         call.creator = kAbcd;
         call.type = 0x6C696272;
         call.actionCode = 3;
         call.parameterSize = 1;
         call.parameters = data;
         SyncCallRemoteModule(&call);
       },
       {0x28, 0x01, 0xA1, 0x00, 0x00, 0x17, 0x61, 0x62, 0x63, 0x64, 0x6C, 0x69, 0x62, 0x72, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x01, 0,    0,    0,    0,    0,    0,    0,    0,    9}},
      {"ResetSystem", [] { SyncRebootSystem(); }, {0x29, 0x00}},
      {"AddSyncLogEntryCountsTheZeroAboveOs2",
       [] { SyncAddLogEntry("abc"); },
       {0x2A, 0x01, 0xA0, 0x00, 0x00, 0x04, 'a', 'b', 'c', 0x00}},
      {"ReadOpenDBInfo",
       [] {
         uint16_t n;
         SyncGetDBRecordCount(2, &n);
       },
       {0x2B, 0x01, 0x20, 0x01, 0x02}},
      {"MoveCategory",
       [] { SyncChangeCategory(2, 1, 4); },
       {0x2C, 0x01, 0x20, 0x04, 0x02, 0x01, 0x04, 0x00}},
      {"OpenConduit",
       [] {
         int32_t t;
         SyncRegisterConduit(&t);
       },
       {0x2E, 0x00}},
      {"EndOfSync", [] { SyncEndOfSync(3); }, {0x2F, 0x01, 0x20, 0x02, 0x00, 0x03}},
      {"ResetRecordIndex", [] { SyncResetRecordIndex(2); }, {0x30, 0x01, 0x20, 0x01, 0x02}},
      {"ReadRecordIdListFromZero",
       [] {
         uint32_t ids[5];
         // A start of 0 sets the flag 0x80 in the byte after the handle; the last two bytes carry
         // the room for five ids.
         RecordIdListBlock l{2, 0, 5, 0, 0, ids};
         SyncReadPositionXMap(&l);
       },
       {0x31, 0x01, 0x20, 0x06, 0x02, 0x80, 0x00, 0x00, 0x00, 0x05}},
      {"ReadRecordIdListFromNine",
       [] {
         uint32_t ids[5];
         // A start other than 0 leaves the flag clear and sends the position itself, 0x0009.
         RecordIdListBlock l{2, 9, 5, 0, 0, ids};
         SyncReadPositionXMap(&l);
       },
       {0x31, 0x01, 0x20, 0x06, 0x02, 0x00, 0x00, 0x09, 0x00, 0x05}},
      {"ReadAppPreferenceBackedUp",
       [] {
         PreferenceBlock p{};
         p.creator = kAbcd;
         p.preferenceId = 2;
         p.bytesWanted = 0x10;
         // Sets 0x80 in the byte after the wanted size; the last byte is a pad.
         p.backedUp = 1;
         SyncReadAppPreference(&p);
       },
       {0x34, 0x01, 0x20, 0x0A, 0x61, 0x62, 0x63, 0x64, 0x00, 0x02, 0x00, 0x10, 0x80, 0x00}},
      {"WriteAppPreference",
       [] {
         static uint8_t data[] = {5, 6};
         PreferenceBlock p{};
         p.creator = kAbcd;
         p.preferenceId = 2;
         p.version = 3;
         // Both the size field and the number of data bytes come from bufferSize: 12 bytes of head
         // plus 2 of data give 0x0E.
         p.bufferSize = 2;
         p.buffer = data;
         SyncWriteAppPreference(&p);
       },
       {0x35, 0x01, 0xA0, 0x00, 0x00, 0x0E, 0x61, 0x62, 0x63, 0x64,
        0x00, 0x02, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 5,    6}},
      {"ReadNetSyncInfo",
       [] {
         NetSyncBlock n{};
         SyncReadNetSyncInfo(&n);
       },
       {0x36, 0x00}},
      {"WriteNetSyncInfoFerrylinkAndHost",
       [] {
         NetSyncBlock n{};
         // Bit 0x80 covers the ferrylink byte and 0x40 the host name. The head is 24 bytes: the
         // flags, the ferrylink byte, 16 zeros and three two-byte text lengths. "pc" with its NUL
         // adds 3, which gives 0x1B.
         n.modifyFlags = 0xC0;
         n.ferrylink = 1;
         std::strcpy(n.hostName, "pc");
         std::strcpy(n.hostAddress, "10.0.0.1");  // flag clear: not sent
         SyncWriteNetSyncInfo(&n);
       },
       {0x37, 0x01, 0xA0, 0x00, 0x00, 0x1B, 0xC0, 0x01, 0,   0,   0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,   0,   0,
        0,    0,    0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 'p', 'c', 0x00}},
      {"WriteNetSyncInfoAddressAndMask",
       [] {
         NetSyncBlock n{};
         // These two bits cover the address and the mask. Their lengths are 4 and 2 with the NULs,
         // so the argument is 24 + 4 + 2 = 0x1E, and the texts follow each other without padding.
         n.modifyFlags = 0x30;
         n.ferrylink = 1;  // flag clear: the byte travels as 0
         std::strcpy(n.hostAddress, "1.2");
         std::strcpy(n.subnetMask, "m");
         SyncWriteNetSyncInfo(&n);
       },
       {0x37, 0x01, 0xA0, 0x00, 0x00, 0x1E, 0x30, 0x00, 0,   0,    0,   0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,   0,    0,   0,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x02, '1',  '.',  '2', 0x00, 'm', 0x00}},
      {"WriteNetSyncInfoFlaggedEmptyHostTravelsAsItsNul",
       [] {
         NetSyncBlock n{};
         // A flagged text is sent even when empty, with length 1 for its NUL, so 24 + 1 = 0x19. A
         // text whose flag is clear has length 0 and no NUL.
         n.modifyFlags = 0x40;
         SyncWriteNetSyncInfo(&n);
       },
       {0x37, 0x01, 0xA0, 0x00, 0x00, 0x19, 0x40, 0x00, 0, 0, 0, 0, 0,    0,    0,   0,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 1, 0, 0, 0x00, 0x00, 0x00}},
      {"ReadFeature",
       [] {
         uint32_t v;
         SyncReadFeature(0x6E65746C, 0, &v);
       },
       {0x38, 0x01, 0x20, 0x06, 0x6E, 0x65, 0x74, 0x6C, 0x00, 0x00}},
      {"FindDbByName",
       [] {
         FindDbQuery q{};
         q.optionFlags = 0x80;
         // The three find requests share one command. Argument ids 0x20, 0x21 and 0x22 tell them
         // apart, and the option flags and select byte lead the argument in each.
         q.select = 1;
         q.byName.name = "AB";
         FindDbResult r;
         SyncFindDbByName(&q, &r);
       },
       {0x39, 0x01, 0x20, 0x05, 0x80, 0x01, 'A', 'B', 0x00}},
      {"FindDbByOpenDatabase",
       [] {
         FindDbQuery q{};
         q.optionFlags = 0x80;
         q.select = 2;
         FindDbResult r;
         SyncReadOpenDbInfo(&q, &r);
       },
       {0x39, 0x01, 0x21, 0x02, 0x80, 0x02}},
      {"FindDbByTypeCreator",
       [] {
         FindDbQuery q{};
         q.select = 0x80;
         // The type comes first in this request, the reverse of the order used when creating a
         // database.
         q.typeCreator = {0x44415441, 0x6D656D6F};
         FindDbResult r;
         SyncFindDbByTypeCreator(&q, &r);
       },
       {0x39, 0x01, 0x22, 0x0A, 0x00, 0x80, 0x44, 0x41, 0x54, 0x41, 0x6D, 0x65, 0x6D, 0x6F}},
  };
}

class SyncRequestWireTest : public ScriptedSyncTest,
                            public ::testing::WithParamInterface<WireCase> {};

// Compares the first packet that the call adds, not the last one, so packets sent before the call
// or further ones sent by it do not matter. The call's result is not looked at.
TEST_P(SyncRequestWireTest, SendsTheTableBytes) {
  const size_t before = SentCount();
  GetParam().call();
  // Must abort the test rather than only report, because the next line indexes the packet at this
  // position.
  ASSERT_GT(SentCount(), before);
  EXPECT_EQ(transport->sent[before], GetParam().expected);
}

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryForm, SyncRequestWireTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class SyncRequestTest : public SyncTest {};

// Looks at packet 0, so the version request must stay the first thing a session sends. The
// expected argument is two 16-bit numbers, 1 and 2.
TEST_F(SyncRequestTest, SessionStartSendsTheDesktopVersion) {
  ASSERT_EQ(StartScripted(), 0);
  EXPECT_EQ(transport->sent.at(0), (Bytes{0x12, 0x01, 0x20, 0x04, 0x00, 0x01, 0x00, 0x02}));
}

TEST_F(SyncRequestTest, LogEntryOnOs2CountsOnlyTheText) {
  // Must be set before the session starts, because the log entry call depends on the version
  // learned then.
  script.sysInfo = SysInfoReply(0x02003000, false);
  ASSERT_EQ(StartScripted(), 0);
  EXPECT_EQ(SyncAddLogEntry("abc"), 0);
  // The zero still travels after the text, but the length is 3, where the table case above expects
  // 4.
  EXPECT_EQ(LastSent(), (Bytes{0x2A, 0x01, 0xA0, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0x00}));
}

TEST_F(SyncRequestTest, UserNameScanStaysInsideItsField) {
  ASSERT_EQ(StartScripted(), 0);
  UserIdentityBlock u{};
  std::memset(u.userName, 'n', sizeof u.userName);  // no NUL in the field
  // The bytes 0x41 are the letter A, so a scan that ran past the name field would pick up four
  // more characters instead of stopping at a zero.
  u.userNameLength = 0x41414141;                    // the next field reads as text
  EXPECT_EQ(SyncWriteUserID(&u), 0);
  const Bytes& sent = LastSent();
  // 4 bytes of command, count, id and length, then the 22-byte head, then 64 letters and the NUL
  // that is added to them.
  ASSERT_EQ(sent.size(), 4u + 22 + 65);
  // The name length is the last byte of the head: 4 + 22 - 1 = 25.
  EXPECT_EQ(sent[25], 65);  // name length with the NUL
  EXPECT_EQ(sent.back(), 0);
  EXPECT_EQ(Bytes(sent.begin() + 26, sent.end() - 1), Bytes(64, 'n'));
}

// Sizes whose argument would not fit its length field are refused before
// anything is sent.
TEST_F(SyncRequestTest, LengthsThatDoNotFitTheirFieldAreRefused) {
  ASSERT_EQ(StartScripted(), 0);
  // Larger than 0x10005, so a size check that let one of the 16-bit cases through would still read
  // valid memory and the test would fail on its expectations.
  std::vector<uint8_t> big(0x20000, 0x55);
  const size_t sentBefore = SentCount();

  auto rec = Rec(2, 0, 0, 0, big.data());
  // The length field is 16 bits wide, so an argument can hold at most 0xFFFF bytes. The boundary
  // cases here pick the smallest data size that goes over once the head of that request is added.
  rec.dataSize = 0xFFF8;  // + 8 = 0x10000
  EXPECT_EQ(SyncWriteRec(&rec), SR_BAD_PARAM);
  rec.dataSize = 0x10005;  // the low 16 bits would send 5 bytes of it
  EXPECT_EQ(SyncWriteRec(&rec), SR_BAD_PARAM);
  rec.dataSize = 0xFFF6;  // + 10
  EXPECT_EQ(SyncWriteResourceRec(&rec), SR_BAD_PARAM);

  InfoBlockBuffer block{};
  block.buffer = big.data();
  // The sort block is used because its request takes the size from bufferSize; blockSize stays 0
  // here.
  block.bufferSize = 0xFFFC;  // + 4
  EXPECT_EQ(SyncWriteDBSortInfoBlock(2, &block), SR_BAD_PARAM);

  AppCallBlock call{kAbcd, 1, 0, 0xFFF8, big.data()};
  AppCallBlock result{};
  EXPECT_EQ(SyncCallApplication(&call, &result), SR_BAD_PARAM);

  ModuleCallBlock module{};
  module.parameterSize = 0xFFEA;  // + 22
  module.parameters = big.data();
  EXPECT_EQ(SyncCallRemoteModule(&module), SR_BAD_PARAM);
  // 0xFFFFFFF0 + 22 wraps to 6 in 32 bits, which would look like a fitting length. The size is
  // also far beyond the real buffer, so it has to be refused before the parameters are copied.
  module.parameterSize = 0xFFFFFFF0;  // would wrap a 32-bit sum
  EXPECT_EQ(SyncCallRemoteModule(&module), SR_BAD_PARAM);

  PreferenceBlock pref{};
  pref.buffer = big.data();
  pref.bufferSize = 0xFFF4;  // + 12
  EXPECT_EQ(SyncWriteAppPreference(&pref), SR_BAD_PARAM);
  // Here the low 16 bits alone are 2, so a size cut to its field before the check would be
  // accepted.
  pref.bufferSize = 0x10002;
  EXPECT_EQ(SyncWriteAppPreference(&pref), SR_BAD_PARAM);

  std::string text(0xFFFF, 'x');  // + the counted zero on OS 3
  EXPECT_EQ(SyncAddLogEntry(text.c_str()), SR_BAD_PARAM);

  // A refusal must come before the send, so the packet count is the same after every call above.
  EXPECT_EQ(SentCount(), sentBefore);
}

TEST_F(SyncRequestTest, LongestFittingDataIsSent) {
  ASSERT_EQ(StartScripted(), 0);
  std::vector<uint8_t> big(0xFFF7, 0x55);
  auto rec = Rec(2, 0, 0, 0, big.data());
  // One byte below the refused size: 8 + 0xFFF7 = 0xFFFF, the largest length the field holds.
  rec.dataSize = 0xFFF7;
  SyncWriteRec(&rec);
  // Two bytes of command and count, four of id, pad and length, then the full argument. Bytes 4
  // and 5 are the length.
  ASSERT_EQ(LastSent().size(), 2u + 4 + 0xFFFF);
  EXPECT_EQ(LastSent()[4], 0xFF);
  EXPECT_EQ(LastSent()[5], 0xFF);
}

TEST_F(SyncRequestTest, NamesLongerThan31CharactersAreRefused) {
  ASSERT_EQ(StartScripted(), 0);
  const std::string name32(32, 'd');
  const std::string name31(31, 'd');
  uint8_t handle = 0;
  const size_t sentBefore = SentCount();
  EXPECT_EQ(SyncOpenDB(name32.c_str(), 0, &handle, 0x80), SR_BAD_PARAM);
  EXPECT_EQ(SyncDeleteDB(name32.c_str(), 0), SR_BAD_PARAM);
  FindDbQuery q{};
  q.byName.name = name32.c_str();
  FindDbResult r;
  EXPECT_EQ(SyncFindDbByName(&q, &r), SR_BAD_PARAM);
  CreateDbBlock db{};
  // Fills the whole field and leaves no NUL, so the name has no end inside it and the check must
  // not read on past the field.
  std::memset(db.name, 'd', sizeof db.name);
  EXPECT_EQ(SyncCreateDB(&db), SR_BAD_PARAM);
  EXPECT_EQ(SentCount(), sentBefore);
  SyncOpenDB(name31.c_str(), 0, &handle, 0x80);
  // The limit itself passes: 4 bytes of header, 31 letters, and 3 more for the card, the mode and
  // the NUL.
  EXPECT_EQ(LastSent().size(), 4u + 31 + 3);
}

using dbrelay::AllocRequestBuffer;
using dbrelay::CachedRequestBuffer;
using dbrelay::FreeCachedRequestBuffer;
using dbrelay::ReleaseRequestBuffer;

// The cache is one process-wide pointer that needs no session. An allocation of up to 5120 bytes
// uses it when free and replaces it when busy; a release compares its pointer with the cache to
// choose between keeping and freeing the memory. The cache is freed at the end so that nothing
// carries over into the next test.
TEST(SyncRequestBuffer, CacheServesUpTo5120BytesAndOnlyOneHolder) {
  void* first = AllocRequestBuffer(5120);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, CachedRequestBuffer());
  void* second = AllocRequestBuffer(10);  // the cache is busy: a new one becomes the cache
  EXPECT_NE(second, first);
  EXPECT_EQ(second, CachedRequestBuffer());
  ReleaseRequestBuffer(first);  // no longer the cache: freed
  ReleaseRequestBuffer(second);
  // Getting the same pointer back shows that releasing the second buffer kept it, and that freeing
  // the first did not disturb it.
  EXPECT_EQ(AllocRequestBuffer(100), second);  // the free cache again
  ReleaseRequestBuffer(second);

  // One byte over the limit gets memory of its own, although the cached buffer is free at this
  // point.
  void* big = AllocRequestBuffer(5121);
  EXPECT_NE(big, CachedRequestBuffer());
  ReleaseRequestBuffer(big);  // freed, never cached
  EXPECT_EQ(CachedRequestBuffer(), second);
  FreeCachedRequestBuffer();
  EXPECT_EQ(CachedRequestBuffer(), nullptr);
  // The cache pointer is null as well by now, so a null argument equals it; the release must still
  // do nothing harmful.
  ReleaseRequestBuffer(nullptr);
}

// The request lives in an inner scope because its destructor is what hands the packet back. The
// cache must be busy while the request exists and free right after the scope ends.
TEST(SyncRequestBuffer, RequestsReturnTheirPacketToTheCache) {
  {
    dbrelay::CHandleRequest request(dbrelay::kCleanUpDatabase, 1);
    ASSERT_EQ(request.Build(), 0);
    EXPECT_EQ(request.Packet(), CachedRequestBuffer());
    EXPECT_FALSE(dbrelay::CachedRequestBufferFree());
    // A second build must not need a release in between; the packet is still the cached buffer
    // afterwards.
    ASSERT_EQ(request.Build(), 0);  // builds again into the same buffer
    EXPECT_EQ(request.Packet(), CachedRequestBuffer());
  }
  EXPECT_TRUE(dbrelay::CachedRequestBufferFree());
  FreeCachedRequestBuffer();
}

}  // namespace
}  // namespace synctest
