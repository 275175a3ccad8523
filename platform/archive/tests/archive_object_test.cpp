/*
 * Checks object tags on both sides of the archive code. Writer and reader are each held against
 * bytes written by hand rather than against each other, so a mistake made alike in both would
 * still show. The cases cover the shared index counter, the switch to 32-bit tags, and tags that
 * are wrong or cut short.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"
#include "platform/archive/tests/archive_bytes.h"

namespace platform {
namespace {

using testing_bytes::Bytes;
using Kind = ArchiveObjectTag::Kind;

// The new-class mark, schema 1 and a name length of 5, each in two bytes with the low one first.
// The length must be changed along with the name.
const std::string kUserClass = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}) + "CUser";
// 0x13 is 19, the length of the name that follows.
const std::string kPrefClass = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00}) + "CUserSyncPreference";

TEST(ArchiveObjectWriter, ClassRecordOnceThenClassTags) {
  ArchiveWriter w;
  EXPECT_EQ(w.PutObjectTag("CUser", 1), 2u);                // class 1, object 2
  EXPECT_EQ(w.PutObjectTag("CUserSyncPreference", 1), 4u);  // class 3, object 4
  EXPECT_EQ(w.PutObjectTag("CUserSyncPreference", 1), 5u);
  EXPECT_EQ(w.PutObjectTag("CUser", 1), 6u);
  ASSERT_TRUE(w.ok());
  // The last two tags are 0x8003 and 0x8001: they carry the index of the class, 3 and 1, not a
  // running number of classes.
  EXPECT_EQ(w.Bytes(), kUserClass + kPrefClass + Bytes({0x03, 0x80, 0x01, 0x80}));
}

// Fills the counter up to 0x7FFE so that class B gets 0x7FFF, the first index that the 16-bit
// class tag cannot carry.
TEST(ArchiveObjectWriter, ClassIndexFromTheBigTagOn) {
  ArchiveWriter w;
  w.PutObjectTag("A", 1);                                   // class 1, object 2
  for (int i = 0; i < 0x7FFC; ++i) w.PutObjectTag("A", 1);  // objects 3 .. 0x7FFE
  EXPECT_EQ(w.PutObjectTag("B", 2), 0x8000u);               // class 0x7FFF
  size_t before = w.Bytes().size();
  EXPECT_EQ(w.PutObjectTag("B", 2), 0x8001u);
  // The big mark 0x7FFF, then 0x80007FFF: the class bit and B's index.
  EXPECT_EQ(w.Bytes().substr(before), Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}));
  before = w.Bytes().size();
  // A keeps its short tag although the counter is past 0x8000, for the form depends on the class's
  // index and not on the object's.
  w.PutObjectTag("A", 1);
  EXPECT_EQ(w.Bytes().substr(before), Bytes({0x01, 0x80}));
}

TEST(ArchiveObjectReader, NewObjectsTakeIndicesAsWritten) {
  const std::string bytes = kUserClass + kPrefClass + Bytes({0x03, 0x80, 0x01, 0x80});
  ArchiveReader r(bytes);
  struct Expect {
    const char* name;
    uint32_t index;
  };
  for (Expect e : {Expect{"CUser", 2}, Expect{"CUserSyncPreference", 4},
                   Expect{"CUserSyncPreference", 5}, Expect{"CUser", 6}}) {
    ArchiveObjectTag tag;
    ASSERT_TRUE(r.GetObjectTag(tag)) << r.Error();
    EXPECT_EQ(tag.kind, Kind::kNew);
    EXPECT_EQ(tag.className, e.name);
    EXPECT_EQ(tag.schema, 1);
    EXPECT_EQ(tag.index, e.index);
  }
  EXPECT_EQ(r.Remaining(), 0u);
}

// One tag variable is used throughout, so the none case also shows that the fields of the object
// before it are cleared.
TEST(ArchiveObjectReader, NoneAndReferences) {
  const std::string input =
      Bytes({0xFF, 0xFF, 0x03, 0x00, 0x01, 0x00, 'A',  // class 1 (schema 3), object 2
             0x00, 0x00,                               // none
             0x02, 0x00,                               // object 2
             0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00});
  ArchiveReader r(input);
  ArchiveObjectTag tag;
  ASSERT_TRUE(r.GetObjectTag(tag));
  ASSERT_TRUE(r.GetObjectTag(tag));
  EXPECT_EQ(tag.kind, Kind::kNone);
  EXPECT_EQ(tag.index, 0u);
  // The first pass reads the 16-bit reference, the second the 32-bit one; both must lead to object
  // 2.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(r.GetObjectTag(tag)) << r.Error();
    EXPECT_EQ(tag.kind, Kind::kReference);
    EXPECT_EQ(tag.index, 2u);
    EXPECT_EQ(tag.className, "A");
    EXPECT_EQ(tag.schema, 3);
  }
}

// Here the reader also meets the big form with an index that would fit the short one, as in the
// last tag for A, and must accept it.
TEST(ArchiveObjectReader, BigTags) {
  std::string bytes = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A'});  // class 1, object 2
  for (int i = 0; i < 0x7FFC; ++i) bytes += Bytes({0x01, 0x80});         // objects 3 .. 0x7FFE
  bytes += Bytes({0xFF, 0xFF, 0x02, 0x00, 0x01, 0x00, 'B'});             // class 0x7FFF, 0x8000
  bytes += Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80});                  // B: object 0x8001
  bytes += Bytes({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00});                  // object 0x8001 again
  bytes += Bytes({0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80});                  // A: object 0x8002
  ArchiveReader r(bytes);
  ArchiveObjectTag tag;
  // The first tag and its 0x7FFC repeats; the next read is the class record of B.
  for (int i = 0; i < 0x7FFD; ++i) ASSERT_TRUE(r.GetObjectTag(tag));
  ASSERT_TRUE(r.GetObjectTag(tag));
  EXPECT_EQ(tag.index, 0x8000u);
  struct Expect {
    Kind kind;
    const char* name;
    uint16_t schema;
    uint32_t index;
  };
  // The reference in the middle takes no index, so the new A after it gets 0x8002.
  for (Expect e : {Expect{Kind::kNew, "B", 2, 0x8001}, Expect{Kind::kReference, "B", 2, 0x8001},
                   Expect{Kind::kNew, "A", 1, 0x8002}}) {
    ASSERT_TRUE(r.GetObjectTag(tag)) << r.Error();
    EXPECT_EQ(tag.kind, e.kind);
    EXPECT_EQ(tag.className, e.name);
    EXPECT_EQ(tag.schema, e.schema);
    EXPECT_EQ(tag.index, e.index);
  }
  EXPECT_EQ(r.Remaining(), 0u);
}

// After classA index 1 is a class, 2 an object and 3 not yet given, so each kind of tag can be
// pointed at the wrong kind of entry or ahead of the counter. Errors name byte 7 because classA is
// seven bytes long and a fault is reported where its tag starts.
TEST(ArchiveObjectReader, RefusesTagsThatNameNothingRight) {
  const std::string classA = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 'A'});  // 1, object 2
  struct Case {
    const char* what;
    std::string tag;
    std::string error;
  };
  const Case cases[] = {
      {"class tag of index 0", Bytes({0x00, 0x80}),
       "at byte 7: a class tag names index 0, which is no class"},
      {"class tag of an object", Bytes({0x02, 0x80}),
       "at byte 7: a class tag names index 2, which is no class"},
      {"class tag not yet met", Bytes({0x03, 0x80}),
       "at byte 7: a class tag names index 3, which is no class"},
      {"big class tag not yet met", Bytes({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}),
       "at byte 7: a class tag names index 9, which is no class"},
      {"reference to a class", Bytes({0x01, 0x00}),
       "at byte 7: a reference names index 1, which is no object read before"},
      {"reference ahead", Bytes({0x03, 0x00}),
       "at byte 7: a reference names index 3, which is no object read before"},
      {"big reference ahead", Bytes({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}),
       "at byte 7: a reference names index 65536, which is no object read before"},
      {"class record without a name", Bytes({0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}),
       "at byte 7: a class record without a name"},
      {"class name past the end", Bytes({0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00, 'B'}),
       "at byte 7: a class name runs past the end"},
  };
  for (const Case& c : cases) {
    const std::string bytes = classA + c.tag;
    ArchiveReader r(bytes);
    ArchiveObjectTag tag;
    // The good tag in front must pass, or the failure would not come from the case under test.
    ASSERT_TRUE(r.GetObjectTag(tag));
    EXPECT_FALSE(r.GetObjectTag(tag)) << c.what;
    EXPECT_EQ(r.Error(), c.error) << c.what;
  }
}

// The input holds four tags in 11, 2, 6 and 2 bytes: a class record, a short and a big class tag,
// and a reference. A cut between two tags fails as well, because the next read finds no 16-bit
// word.
TEST(ArchiveObjectReader, EveryCutShortTagFailsCleanly) {
  const std::string whole =
      kUserClass + Bytes({0x01, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80, 0x02, 0x00});
  ArchiveObjectTag tag;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // Cuts a view, not the string: the reader keeps pointing into whole, and its constructor for
    // temporary strings is deleted.
    ArchiveReader r(std::string_view(whole).substr(0, cut));
    int read = 0;
    while (r.GetObjectTag(tag)) ++read;
    EXPECT_FALSE(r.ok()) << cut;
    // Fewer than four, since even the longest cut lacks the last byte of the reference.
    EXPECT_LT(read, 4) << cut;
  }
  // The uncut input shows that the failures above come from the cuts and not from the bytes
  // themselves.
  ArchiveReader r(whole);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(r.GetObjectTag(tag)) << r.Error();
  EXPECT_EQ(r.Remaining(), 0u);
}

}  // namespace
}  // namespace platform
