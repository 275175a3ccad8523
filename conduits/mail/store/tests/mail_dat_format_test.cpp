// mail.dat against bytes written out by hand.
#include <gtest/gtest.h>

#include "conduits/mail/store/tests/store_test_support.h"

namespace mailstoretest {
namespace {

using MailDatFormat = StoreTest;

// Compares with bytes built without the store's own writer, so a mistake made alike in saving and
// loading cannot hide here.
TEST_F(MailDatFormat, SaveWritesEveryFieldAsTheTableGivesIt) {
  CMessageMgr store;
  FillGolden(store);
  ASSERT_EQ(store.Save(path_), kMessageStoreOk) << store.LastError();
  EXPECT_EQ(Contents(path_), kGoldenFile);
}

TEST_F(MailDatFormat, LoadReadsEveryFieldInFileOrder) {
  WriteBytes(path_, kGoldenFile);
  CMessageMgr store;
  store.Append(std::make_unique<CMessage>());  // replaced by what the file holds
  ASSERT_EQ(store.Load(path_), kMessageStoreOk) << store.LastError();
  EXPECT_EQ(store.State(), MessageStoreState::kLoaded);
  ASSERT_EQ(store.GetCount(), 3);
  ExpectSameMessage(*store.Lookup(0), *FirstMessage(), "first");
  // kSecond holds what a new message has, which is zeros and empty texts except for a priority of
  // 1.
  ExpectSameMessage(*store.Lookup(1), CMessage(), "second");
  ExpectSameMessage(*store.Lookup(2), *ThirdMessage(), "third");
}

// Zero messages still take four bytes. A file of no bytes at all is not an empty store: Load
// reports it as damaged.
TEST_F(MailDatFormat, AnEmptyStoreIsTheCountZeroAlone) {
  CMessageMgr store;
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);
  EXPECT_EQ(Contents(path_), Bytes({0, 0, 0, 0}));
  CMessageMgr again;
  EXPECT_EQ(again.Load(path_), kMessageStoreOk);
  EXPECT_EQ(again.GetCount(), 0);
}

TEST_F(MailDatFormat, TextLengthPrefixesAtTheirEdges) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  // Up to 254 the length is one byte. From 255 to 0xFFFD it is 0xFF and 16 bits, low byte first:
  // 300 is 0x012C, so 2C 01. From 0xFFFE on, 0xFF and 0xFFFF come before 32 bits: 70000 is
  // 0x00011170, so 70 11 01 00. The longer form starts at 0xFFFE because that 16-bit value marks a
  // wide-character text.
  const Case cases[] = {
      {0, Bytes({0x00})},
      {254, Bytes({0xFE})},
      {255, Bytes({0xFF, 0xFF, 0x00})},
      {300, Bytes({0xFF, 0x2C, 0x01})},
      {0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
      {0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const Case& c : cases) {
    const std::string what = "a subject of " + std::to_string(c.length);
    const std::string subject(c.length, 's');
    // Everything around the subject is a new message's value, so a wrong prefix is the one thing
    // that can shift the bytes. In front of it stand the message count, record id, desktop id and
    // five numbers.
    const std::string before = Le(1) + Le(0) + Short("") + Le(0) + Le(0) + Le(0) + Le(0) + Le(0);
    const std::string after = Short("") + Short("") + Short("") + Le(1) + Le(0) + Le(0) + Le(0) +
                              Le(0) + Short("") + Le(0) + Le(0) + Le(0) + Le(0) + Le(0) + Le(0);
    const std::string expected = before + c.prefix + subject + after;

    CMessageMgr store;
    auto m = std::make_unique<CMessage>();
    m->subject = subject;
    store.Append(std::move(m));
    ASSERT_EQ(store.Save(path_), kMessageStoreOk) << what;
    EXPECT_EQ(Contents(path_), expected) << what;

    CMessageMgr loaded;
    ASSERT_EQ(loaded.Load(path_), kMessageStoreOk) << what << ": " << loaded.LastError();
    ASSERT_EQ(loaded.GetCount(), 1) << what;
    EXPECT_EQ(loaded.Lookup(0)->subject, subject) << what;
  }
}

// Save takes messages with dropMark set out of the store as well as out of the file. Of four,
// indexes 1 and 3 go, which leaves a count of 2 with the last message still under index 2, so the
// count is no longer the end of the indexes.
TEST_F(MailDatFormat, DroppedMessagesLeaveTheFileAndTheStore) {
  CMessageMgr store;
  FillGolden(store);
  auto dropped = std::make_unique<CMessage>();
  dropped->dropMark = 1;
  dropped->subject = "gone";
  store.Append(std::move(dropped));  // index 3
  store.Lookup(1)->dropMark = 1;
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);
  EXPECT_EQ(Contents(path_), Le(2) + kFirst + kThird);
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_EQ(store.Lookup(1), nullptr);  // the others keep their indexes
  ASSERT_NE(store.Lookup(2), nullptr);
  EXPECT_EQ(store.Lookup(2)->subject, "Third");
}

TEST_F(MailDatFormat, StateReferenceAndDropMarkAreNotStored) {
  CMessageMgr store;
  auto m = FirstMessage();
  // Values unlike a new message's, so that storing them would change the bytes, and reading them
  // back would show below.
  m->recordState = kMessageModified;
  m->desktopReference = {5, 6};
  store.Append(std::move(m));
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);
  EXPECT_EQ(Contents(path_), Le(1) + kFirst);

  CMessageMgr loaded;
  ASSERT_EQ(loaded.Load(path_), kMessageStoreOk);
  const CMessage& read = *loaded.Lookup(0);
  EXPECT_EQ(read.recordState, kMessageUnchanged);
  EXPECT_EQ(read.desktopReference[0], 0u);
  EXPECT_EQ(read.desktopReference[1], 0u);
  // Not set before the save, since a marked message would have been left out of the file
  // altogether.
  EXPECT_EQ(read.dropMark, 0);
}

TEST_F(MailDatFormat, AMissingFileLeavesTheStoreAsItWas) {
  CMessageMgr store;
  FillGolden(store);
  // A load that finds a file replaces the store's messages; one that finds none must not empty it.
  EXPECT_EQ(store.Load(path_), kMessageStoreMissing);
  EXPECT_EQ(store.State(), MessageStoreState::kMissing);
  EXPECT_EQ(store.GetCount(), 3);
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);  // and the save makes the file
  EXPECT_EQ(Contents(path_), kGoldenFile);
  // There was no old file to move aside.
  EXPECT_TRUE(store.BadCopyPath().empty());
}

}  // namespace
}  // namespace mailstoretest
