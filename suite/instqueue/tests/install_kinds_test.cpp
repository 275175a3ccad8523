/*
 * Checks the install kind calls by the bytes they write at fixed offsets, not just by the struct's
 * members. Read fills its buffer with 0xCC before each call, so a byte left unwritten shows where
 * zero is expected. The tests cover whole records, names with their buffer sizes, and calls that
 * must fail without touching the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "suite/instqueue/instqueue.h"

namespace {

// The record's bytes as another library reads them, by the offsets of its table.
struct Bytes {
  unsigned char b[840];
  std::string Text(size_t offset) const { return reinterpret_cast<const char*>(b + offset); }
  // Lowest byte first: 0x77, 0x74, 0x65, 0x6E give 0x6E657477. The top byte is widened beforehand,
  // because 128 or more shifted left by 24 does not fit an int.
  uint32_t Number(size_t offset) const {
    return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t{b[offset + 3]} << 24;
  }
};

Bytes Read(int32_t (*read)(int32_t, InstallKindRecord*, int32_t*), int32_t index) {
  Bytes bytes;
  std::memset(bytes.b, 0xCC, sizeof bytes.b);
  int32_t size = 840;
  EXPECT_EQ(read(index, reinterpret_cast<InstallKindRecord*>(bytes.b), &size), 840);
  EXPECT_EQ(size, 840);
  return bytes;
}

TEST(InstallKinds, TheTwoKindsFillTheRecordAtItsOffsets) {
  ASSERT_EQ(CountInstallKinds(), 2);
  // Both calls take the table index and must give the same records.
  for (auto read : {GetInstallKindRecord, ReadInstallKindRecord}) {
    Bytes apps = Read(read, 0);
    EXPECT_EQ(apps.Text(0), "Install");
    EXPECT_EQ(apps.Text(64), "Vorn Applications(*.vrc)|*.vrc|Vorn Databases (*.vdb)|*.vdb");
    EXPECT_EQ(apps.Number(320), 1u);
    EXPECT_EQ(apps.Text(324), "setupcond.so");
    EXPECT_EQ(apps.Number(580), 0u);
    Bytes services = Read(read, 1);
    EXPECT_EQ(services.Text(0), "Services");
    EXPECT_EQ(services.Text(64), "Service Templates (*.*)|*.*");
    EXPECT_EQ(services.Number(320), 2u);
    EXPECT_EQ(services.Text(324), "dialcond.so");
    EXPECT_EQ(services.Number(580), 0x6E657477u);  // netw
    for (const Bytes* r : {&apps, &services}) {
      // Every byte past a text and the unused tail are zero, never left over.
      for (size_t i = 584; i < 840; ++i) ASSERT_EQ(r->b[i], 0) << i;
      // Starts at the NUL: for "Install" bytes 7 to 63 must be zero.
      for (size_t i = r->Text(0).size(); i < 64; ++i) ASSERT_EQ(r->b[i], 0) << i;
    }
  }
}

TEST(InstallKinds, NamesAndTheirBuffers) {
  char name[256];
  int32_t size = sizeof name;
  // 7 letters and the NUL.
  EXPECT_EQ(GetInstallKindName(0, name, &size), 8);
  EXPECT_STREQ(name, "Install");
  size = sizeof name;
  EXPECT_EQ(GetInstallKindName(1, name, &size), 18);
  EXPECT_STREQ(name, "Service Templates");
  EXPECT_EQ(size, 18);
  // One byte short: the letters fit, the NUL does not.
  size = 7;
  EXPECT_EQ(GetInstallKindName(0, name, &size), INSTQUEUE_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8);
  EXPECT_STREQ(name, "");
  // The failed call left 8 in size. A bad index does not change it, so the next calls can share
  // it.
  size = sizeof name;
  EXPECT_EQ(GetInstallKindName(2, name, &size), INSTQUEUE_BAD_ARGUMENT);
  EXPECT_EQ(GetInstallKindName(-1, name, &size), INSTQUEUE_BAD_ARGUMENT);
  EXPECT_EQ(GetInstallKindName(0, nullptr, &size), INSTQUEUE_BAD_ARGUMENT);
  size = 0;
  EXPECT_EQ(GetInstallKindName(0, name, &size), INSTQUEUE_BAD_ARGUMENT);
}

TEST(InstallKinds, ARecordThatDoesNotFitOrAnUnknownKindIsRefusedUntouched) {
  for (auto read : {GetInstallKindRecord, ReadInstallKindRecord}) {
    InstallKindRecord record;
    std::memset(&record, 0xCC, sizeof record);
    // One byte less than the record needs.
    int32_t size = 839;
    EXPECT_EQ(read(0, &record, &size), INSTQUEUE_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 840);
    EXPECT_EQ(static_cast<unsigned char>(record.directory[0]), 0xCC);
    size = 840;
    EXPECT_LT(read(2, &record, &size), 0);
    EXPECT_LT(read(-1, &record, &size), 0);
    EXPECT_LT(read(0, nullptr, &size), 0);
    EXPECT_LT(read(0, &record, nullptr), 0);
    // The fill byte is still there, so none of the failed calls wrote to the start of the record.
    EXPECT_EQ(static_cast<unsigned char>(record.directory[0]), 0xCC);
  }
}

}  // namespace
