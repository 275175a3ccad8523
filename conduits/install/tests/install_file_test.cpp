// The install-file parser against files built by hand.
#include "conduits/install/install_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "conduits/install/tests/install_files.h"

namespace {

using namespace installfiles;

// The span borrows the caller's bytes for the call only. Several tests pass a temporary that is
// gone once this returns, so afterwards they check just the header, offsets and sizes held in the
// result.
InstallFileParse Parse(const Bytes& bytes) {
  return ParseInstallFile(std::span<const uint8_t>(bytes.data(), bytes.size()));
}

// Each size is the distance to the next offset or, for the last entry, to the end of the file.
// With the sort block present, "first" takes 116 - 111 = 5 bytes and "second" 122 - 116 = 6.
TEST(InstallFileParse, ReadsARecordDatabaseWithItsBlocks) {
  FileSpec spec = RecordDatabase();
  spec.sortInfo = Text("SORT");
  const Bytes bytes = BuildFile(spec);
  const InstallFileParse parse = Parse(bytes);
  ASSERT_TRUE(parse.ok()) << DescribeRefusal(parse.refusal);
  const InstallFileView& f = parse.file;
  EXPECT_FALSE(f.resource);
  EXPECT_EQ(HeaderName(f.header), "My Data");
  EXPECT_EQ(f.header.creator, Code("mydb"));
  EXPECT_EQ(f.header.type, Code("DATA"));
  EXPECT_EQ(f.header.creationDate, 0xB5A1C200u);
  EXPECT_EQ(f.header.modificationNumber, 5u);
  EXPECT_EQ(f.header.uniqueIdSeed, 0x1234u);
  EXPECT_EQ(f.header.entryCount, 2);
  // Header 78, two 8-byte entries: the app block at 94 (13 bytes), sort at 107.
  ASSERT_TRUE(f.hasAppInfo);
  EXPECT_EQ(f.appInfo.offset, 94u);
  EXPECT_EQ(f.appInfo.size, 13u);
  ASSERT_TRUE(f.hasSortInfo);
  EXPECT_EQ(f.sortInfo.offset, 107u);
  EXPECT_EQ(f.sortInfo.size, 4u);
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_EQ(f.entries[0].offset, 111u);
  EXPECT_EQ(f.entries[0].size, 5u);
  // Attributes and category share one byte in the file, 0x41 here. The parser must hand back the
  // high bits unshifted, as 0x40, and the low four bits as 1.
  EXPECT_EQ(f.entries[0].attributes, 0x40);
  EXPECT_EQ(f.entries[0].category, 1);
  EXPECT_EQ(f.entries[0].uniqueId, 0x000101u);
  EXPECT_EQ(f.entries[1].offset, 116u);
  EXPECT_EQ(f.entries[1].size, 6u);
  EXPECT_EQ(f.entries[1].attributes, 0x10);
  EXPECT_EQ(f.entries[1].category, 2);
}

// Attribute bit 0x01 selects the longer entries. The first resource ends where the second begins,
// 107 - 98 = 9, and the second ends with the file at 111.
TEST(InstallFileParse, ReadsAResourceDatabase) {
  const Bytes bytes = BuildFile(Application());
  const InstallFileParse parse = Parse(bytes);
  ASSERT_TRUE(parse.ok()) << DescribeRefusal(parse.refusal);
  ASSERT_TRUE(parse.file.resource);
  ASSERT_EQ(parse.file.entries.size(), 2u);
  // Header 78, two 10-byte entries: data from 98.
  EXPECT_EQ(parse.file.entries[0].resourceType, Code("code"));
  EXPECT_EQ(parse.file.entries[0].resourceId, 1);
  EXPECT_EQ(parse.file.entries[0].offset, 98u);
  EXPECT_EQ(parse.file.entries[0].size, 9u);
  EXPECT_EQ(parse.file.entries[1].resourceType, Code("tAIN"));
  EXPECT_EQ(parse.file.entries[1].resourceId, 1000);
  EXPECT_EQ(parse.file.entries[1].size, 4u);
  EXPECT_FALSE(parse.file.hasAppInfo);
}

TEST(InstallFileParse, AppBlockEndsAtTheFirstEntryOrTheEndOfTheFile) {
  FileSpec spec = RecordDatabase();
  Bytes bytes = BuildFile(spec);
  InstallFileParse parse = Parse(bytes);
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(parse.file.appInfo.size, 13u);  // to the first entry

  // With no entries the table is empty, so the block starts right after the header and only the
  // end of the file can bound it: 13 bytes plus the extra one make 14.
  spec.records.clear();
  bytes = BuildFile(spec);
  bytes.push_back('X');  // the block runs to the end of the file
  parse = Parse(bytes);
  ASSERT_TRUE(parse.ok());
  EXPECT_EQ(parse.file.appInfo.offset, 78u);
  EXPECT_EQ(parse.file.appInfo.size, 14u);
}

// Three entries end the table at 102 and the application block at 115, so the entry offsets are
// 115, 115 and 116 in a file of 116 bytes. Equal neighbours don't count as backwards, and an
// offset equal to the file size is accepted for an empty last entry.
TEST(InstallFileParse, EmptyEntriesAndTheLastEntryAtTheEndAreValid) {
  FileSpec spec = RecordDatabase();
  spec.records = {{0, 0, 1, {}}, {0, 0, 2, Text("x")}, {0, 0, 3, {}}};
  const InstallFileParse parse = Parse(BuildFile(spec));
  ASSERT_TRUE(parse.ok()) << DescribeRefusal(parse.refusal);
  EXPECT_EQ(parse.file.entries[0].size, 0u);
  EXPECT_EQ(parse.file.entries[1].size, 1u);
  EXPECT_EQ(parse.file.entries[2].size, 0u);
}

// The bytes come from a function, so each file is built when its test runs. The label goes into
// the failure message because the generated test names carry only an index.
struct BadFile {
  const char* what;
  std::function<Bytes()> build;
  InstallFileRefusal refusal;
};

class InstallFileRefusals : public ::testing::TestWithParam<BadFile> {};

TEST_P(InstallFileRefusals, AreRefusedWithTheirReason) {
  const BadFile& c = GetParam();
  const Bytes bytes = c.build();
  const InstallFileParse parse = Parse(bytes);
  EXPECT_EQ(parse.refusal, c.refusal) << c.what << ": " << DescribeRefusal(parse.refusal);
  // A refusal must not leave a partly filled entry table behind, even when the first entry is good
  // and only the second is bad.
  EXPECT_TRUE(parse.file.entries.empty());
}

Bytes Truncated(size_t size) {
  Bytes b = BuildFile(RecordDatabase());
  b.resize(size);
  return b;
}

// The spec is used twice: to build the file and to find the offset field, whose place depends on
// the entry size. The data itself doesn't move.
Bytes WithEntryOffset(FileSpec spec, size_t entry, uint32_t offset) {
  Bytes b = BuildFile(spec);
  SetBe32(b, EntryOffsetAt(spec, entry), offset);
  return b;
}

Bytes WithHeader32(FileSpec spec, size_t at, uint32_t value) {
  Bytes b = BuildFile(spec);
  SetBe32(b, at, value);
  return b;
}

FileSpec WithSort() {
  FileSpec s = RecordDatabase();
  s.sortInfo = Text("SORT");
  return s;
}

// Apart from the empty file, each row spoils one thing in a file that would otherwise parse.
// RecordDatabase has its application block at 94, its entries at 107 and 112, and ends at 118. A
// second entry at 90 therefore lies in the table and is outside the data, while 100 is past the
// table but before 107, so it is backwards. An application block at 112 is in range but behind the
// first entry.
const BadFile kBadFiles[] = {
    {"empty", [] { return Bytes{}; }, InstallFileRefusal::kShorterThanHeader},
    {"77 bytes", [] { return Truncated(77); }, InstallFileRefusal::kShorterThanHeader},
    {"header only, two entries announced", [] { return Truncated(78); },
     InstallFileRefusal::kEntryTableTooLong},
    {"entry table cut", [] { return Truncated(90); }, InstallFileRefusal::kEntryTableTooLong},
    {"resource entry table cut",
     [] {
       Bytes b = BuildFile(Application());
       // Keeps the first 10-byte entry and half of the second; the whole table would end at 98.
       b.resize(78 + 15);
       return b;
     },
     InstallFileRefusal::kEntryTableTooLong},
    {"65535 entries announced",
     [] {
       Bytes b = BuildFile(RecordDatabase());
       SetBe16(b, kEntryCountAt, 0xFFFF);
       return b;
     },
     InstallFileRefusal::kEntryTableTooLong},
    {"entry past the end", [] { return WithEntryOffset(RecordDatabase(), 1, 0x10000); },
     InstallFileRefusal::kEntryOutsideData},
    {"entry offset near 4 GiB", [] { return WithEntryOffset(RecordDatabase(), 0, 0xFFFFFFF0u); },
     InstallFileRefusal::kEntryOutsideData},
    {"entry inside the header", [] { return WithEntryOffset(RecordDatabase(), 0, 10); },
     InstallFileRefusal::kEntryOutsideData},
    {"entry inside the entry table", [] { return WithEntryOffset(RecordDatabase(), 1, 90); },
     InstallFileRefusal::kEntryOutsideData},
    {"resource entry past the end", [] { return WithEntryOffset(Application(), 0, 5000); },
     InstallFileRefusal::kEntryOutsideData},
    {"offsets go backwards (negative size)",
     [] { return WithEntryOffset(RecordDatabase(), 1, 100); },
     InstallFileRefusal::kEntriesBackwards},
    {"entry too large for a record",
     [] {
       FileSpec s = RecordDatabase();
       // One byte more than the record size that passes below. As the last record, its size is
       // measured to the end of the file.
       s.records[1].data.assign(65521, 'r');
       return BuildFile(s);
     },
     InstallFileRefusal::kEntryTooLarge},
    {"app block past the end", [] { return WithHeader32(RecordDatabase(), kAppInfoAt, 5000); },
     InstallFileRefusal::kBlockOutsideData},
    {"app block inside the header", [] { return WithHeader32(RecordDatabase(), kAppInfoAt, 40); },
     InstallFileRefusal::kBlockOutsideData},
    {"sort block past the end", [] { return WithHeader32(WithSort(), kSortInfoAt, 0xFFFFFF00u); },
     InstallFileRefusal::kBlockOutsideData},
    {"app block after the first entry (negative size)",
     [] { return WithHeader32(RecordDatabase(), kAppInfoAt, 112); },
     InstallFileRefusal::kBlocksOutOfOrder},
    {"sort block before the app block (overlapping blocks)",
     [] { return WithHeader32(WithSort(), kAppInfoAt, 108); },
     InstallFileRefusal::kBlocksOutOfOrder},
    {"sort block after the first entry", [] { return WithHeader32(WithSort(), kSortInfoAt, 113); },
     InstallFileRefusal::kBlocksOutOfOrder},
    {"app block of 65536 bytes",
     [] {
       FileSpec s = RecordDatabase();
       s.appInfo->assign(65536, 'a');
       return BuildFile(s);
     },
     InstallFileRefusal::kBlockTooLarge},
    {"sort block of 65536 bytes",
     [] {
       FileSpec s = RecordDatabase();
       s.records.clear();
       s.sortInfo = Bytes(65536, 's');
       return BuildFile(s);
     },
     InstallFileRefusal::kBlockTooLarge},
    {"no creation date", [] { return WithHeader32(RecordDatabase(), kCreatedAt, 0); },
     InstallFileRefusal::kNoCreationDate},
    {"no creator", [] { return WithHeader32(RecordDatabase(), kCreatorAt, 0); },
     InstallFileRefusal::kNoCreator},
    {"no name", [] { return BuildFile(RecordDatabase("")); }, InstallFileRefusal::kNoName},
    {"32-character name", [] { return BuildFile(RecordDatabase(std::string(32, 'N'))); },
     InstallFileRefusal::kNameTooLong},
};

INSTANTIATE_TEST_SUITE_P(Table, InstallFileRefusals, ::testing::ValuesIn(kBadFiles));

// The accepted side of the limits in the table, each one less than the refused value. The sizes
// fit in 16 bits but the offsets don't: the first record starts at 94 + 65535 = 65629.
TEST(InstallFileParse, BlocksOfExactly65535BytesAndNamesOf31Pass) {
  FileSpec s = RecordDatabase(std::string(31, 'N'));
  s.appInfo->assign(65535, 'a');
  s.records[0].data.assign(65520, 'r');
  const InstallFileParse parse = Parse(BuildFile(s));
  ASSERT_TRUE(parse.ok()) << DescribeRefusal(parse.refusal);
  EXPECT_EQ(parse.file.appInfo.size, 65535u);
  EXPECT_EQ(parse.file.entries[0].size, 65520u);
  EXPECT_EQ(HeaderName(parse.file.header).size(), 31u);
}

TEST(InstallFileHeader, WritesBackTheBytesItRead) {
  const Bytes bytes = BuildFile(RecordDatabase());
  const DatabaseFileHeader h = ReadDatabaseFileHeader(bytes.data());
  // The filler is not zero because several header fields are: a zero byte the writer skipped would
  // go unnoticed in a zeroed buffer.
  Bytes out(kDatabaseFileHeaderSize, 0xEE);
  WriteDatabaseFileHeader(h, out.data());
  EXPECT_EQ(out, Bytes(bytes.begin(), bytes.begin() + kDatabaseFileHeaderSize));
}

}  // namespace
