// The records' layouts against the offsets and widths of their tables. The
// expected numbers are the tables' own, moved by 4 bytes for every pointer
// field before them (pointers are 8 bytes here).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/tests/packed_field.h"

namespace {

// One field's actual place beside the place its table gives. PLACE fills the members by position,
// so their order here must match the order in the macro.
struct FieldPlace {
  const char* field;
  size_t offset;
  size_t width;
  size_t expectedOffset;
  size_t expectedWidth;
};

// Takes the actual offset and width from the compiler and the expected ones from the arguments,
// and keeps the member's name as text for the failure message.
#define PLACE(record, member, offset, width)                                 \
  FieldPlace {                                                               \
#member, offsetof(record, member), sizeof(record::member), offset, width \
  }

// Walks the fields with a running end, so each must start exactly where the one before stopped.
// The places must therefore be listed in offset order and leave none out. For ConduitActionRecord
// the end moves through 256, 512, 516 and 520 to 524, the size of the record; padding anywhere
// would break the chain.
void ExpectPlaces(size_t size, size_t expectedSize, const std::vector<FieldPlace>& places) {
  EXPECT_EQ(size, expectedSize);
  size_t end = 0;
  for (const FieldPlace& p : places) {
    EXPECT_EQ(p.offset, p.expectedOffset) << p.field;
    EXPECT_EQ(p.width, p.expectedWidth) << p.field;
    EXPECT_EQ(p.offset, end) << p.field << " leaves a gap or overlaps";
    end = p.offset + p.width;
  }
  EXPECT_EQ(end, expectedSize) << "fields do not cover the record";
}

TEST(ConduitRecordLayout, RunInfoHasTheTablesOffsetsWithWidePointers) {
  // A pointer takes 8 bytes where the table counts 4. The record holds 33 of them, 32 names and
  // the database list, so fields behind both move by 33 * 4 = 132: count goes from 904 to 1036,
  // and the whole record from 1198 to 1330 bytes.
  constexpr size_t P = 4;  // what each pointer adds
  ExpectPlaces(sizeof(ConduitRunInfo), 1198 + 33 * P,
               {
                   PLACE(ConduitRunInfo, syncType, 0, 4),
                   PLACE(ConduitRunInfo, localFolder, 4, 256),
                   PLACE(ConduitRunInfo, localFileName, 260, 256),
                   PLACE(ConduitRunInfo, userName, 516, 256),
                   PLACE(ConduitRunInfo, remoteNames, 772, 128 + 32 * P),
                   PLACE(ConduitRunInfo, databases, 900 + 32 * P, 4 + P),
                   PLACE(ConduitRunInfo, count, 904 + 33 * P, 4),
                   PLACE(ConduitRunInfo, creator, 908 + 33 * P, 4),
                   PLACE(ConduitRunInfo, card, 912 + 33 * P, 2),
                   PLACE(ConduitRunInfo, dbType, 914 + 33 * P, 4),
                   PLACE(ConduitRunInfo, zero, 918 + 33 * P, 8),
                   PLACE(ConduitRunInfo, firstSync, 926 + 33 * P, 4),
                   PLACE(ConduitRunInfo, remoteLink, 930 + 33 * P, 4),
                   PLACE(ConduitRunInfo, registryKey, 934 + 33 * P, 256),
                   PLACE(ConduitRunInfo, registryRoot, 1190 + 33 * P, 4),
                   PLACE(ConduitRunInfo, reserved, 1194 + 33 * P, 4),
               });
}

TEST(ConduitRecordLayout, InfoConfigAndActionRecordsHaveTheTablesOffsets) {
  // No pointers in these three records, so the table's numbers hold unchanged. The sizes 80 and
  // 352 are also the numbers a caller must state in its calls, so a new field here would change
  // what the checks have to accept.
  ExpectPlaces(sizeof(ConduitInfoRequest), 80,
               {
                   PLACE(ConduitInfoRequest, version, 0, 4),
                   PLACE(ConduitInfoRequest, size, 4, 4),
                   PLACE(ConduitInfoRequest, creator, 8, 4),
                   PLACE(ConduitInfoRequest, userId, 12, 4),
                   PLACE(ConduitInfoRequest, userName, 16, 64),
               });
  ExpectPlaces(sizeof(ConduitConfigRequest), 352,
               {
                   PLACE(ConduitConfigRequest, version, 0, 4),
                   PLACE(ConduitConfigRequest, size, 4, 4),
                   PLACE(ConduitConfigRequest, creator, 8, 4),
                   PLACE(ConduitConfigRequest, userId, 12, 4),
                   PLACE(ConduitConfigRequest, userName, 16, 64),
                   PLACE(ConduitConfigRequest, userFolder, 80, 256),
                   PLACE(ConduitConfigRequest, permanentType, 336, 4),
                   PLACE(ConduitConfigRequest, currentType, 340, 4),
                   PLACE(ConduitConfigRequest, chosenType, 344, 4),
                   PLACE(ConduitConfigRequest, choiceFlag, 348, 4),
               });
  ExpectPlaces(sizeof(ConduitActionRecord), 524,
               {
                   PLACE(ConduitActionRecord, userFolder, 0, 256),
                   PLACE(ConduitActionRecord, registryKey, 256, 256),
                   PLACE(ConduitActionRecord, registryRoot, 512, 4),
                   PLACE(ConduitActionRecord, choiceFlag, 516, 4),
                   PLACE(ConduitActionRecord, syncType, 520, 4),
               });
}

// A run record laid out byte by byte, as a 32-bit field of the table reads
// from the desktop's little-endian bytes.
TEST(ConduitRecordLayout, RunInfoReadsHandMadeLittleEndianBytes) {
  // Exactly the record's size, so the copy into info below neither falls short nor reads past the
  // end.
  std::vector<uint8_t> bytes(sizeof(ConduitRunInfo), 0);
  // Offsets are those of the record with 8-byte pointers, 132 above the table's for everything
  // behind the database list: the creator is at 908 + 132 = 1040 and the registry root at 1190 +
  // 132 = 1322.
  auto put = [&](size_t at, std::initializer_list<uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + at);
  };
  put(0, {0x03, 0, 0, 0});              // desktop overwrites handheld
  put(4, {'/', 'u', '/', 0});           // local folder
  put(516, {'A', 'n', 'n', 0});         // user name
  put(1036, {0x02, 0, 0, 0});           // count
  // The lowest byte comes first, so the text stands backwards: 61 74 61 44 reads as 0x44617461,
  // with 'D' in the highest byte.
  put(1040, {0x61, 0x74, 0x61, 0x44});  // creator 'Data'
  put(1046, {0x41, 0x54, 0x41, 0x44});  // database type 'DATA'
  put(1058, {0x02, 0, 0, 0});           // first sync of the handheld
  put(1062, {0x01, 0, 0, 0});           // remote link
  put(1322, {0x01, 0x00, 0x00, 0x80});  // HKEY_CURRENT_USER
  ConduitRunInfo info;
  // Copied instead of cast, so the bytes are read through a real ConduitRunInfo object.
  std::memcpy(&info, bytes.data(), sizeof info);
  EXPECT_EQ(Field(info.syncType), SYNC_DESKTOP_OVERWRITES);
  EXPECT_STREQ(info.localFolder, "/u/");
  EXPECT_STREQ(info.userName, "Ann");
  EXPECT_EQ(Field(info.count), 2);
  // The packed fields go through Field, as the assertion cannot bind a reference to them; the char
  // arrays above need no copy.
  EXPECT_EQ(Field(info.creator), FourCharCode('D', 'a', 't', 'a'));
  EXPECT_EQ(Field(info.dbType), 0x44415441u);
  EXPECT_EQ(Field(info.dbType), kConduitDatabaseType);
  EXPECT_EQ(Field(info.firstSync), FIRST_SYNC_HANDHELD);
  EXPECT_EQ(Field(info.remoteLink), 1u);
  EXPECT_EQ(Field(info.registryRoot), kConduitRegistryRoot);
  EXPECT_EQ(kConduitRegistryRoot, 0x80000001u);
}

TEST(ConduitRecordLayout, CodesHaveTheirTablesValues) {
  EXPECT_EQ(FourCharCode('D', 'A', 'T', 'A'), 0x44415441u);
  // The codes come from several enums and are brought to int32_t to share one table. Plug-ins and
  // manager exchange these numbers across a binary boundary, so a changed value would break
  // plug-ins that are already built.
  const std::pair<int32_t, int32_t> codes[] = {
      {CCE_UNKNOWN_KIND, 0x1070},    {CCE_NO_OUTPUT, 0x1071},      {CCE_BAD_SIZE, 0x1073},
      {CCE_NO_REQUEST, 0x1074},      {CCE_BAD_REQUEST, 0x1075},    {CCE_NO_NAME, 0x1076},
      {CCE_NO_SIZE, 0x1077},         {CCE_NO_CONFIG_SIZE, 0x1078}, {CCE_BAD_FLAG, 0x1079},
      {CCE_BAD_CONFIG_SIZE, 0x107A}, {CCE_BAD_VERSION, 0x107B},    {SYNC_PROFILE_INSTALL, 7},
      {ACTION_DO_NOTHING, 3},        {FIRST_SYNC_HANDHELD, 2},     {INFO_DEFAULT_TYPE, 2},
  };
  for (auto [code, value] : codes) EXPECT_EQ(code, value);
  // The enums stand for 32-bit values in the records and calls; another underlying type would
  // shift the fields behind syncType or change the arguments.
  EXPECT_EQ(sizeof(SyncType), 4u);
  EXPECT_EQ(sizeof(ConduitInfoKind), 4u);
}

}  // namespace
