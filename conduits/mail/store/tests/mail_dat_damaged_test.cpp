// A mail.dat that is cut short, lies about its counts or cannot be read: a
// clean failure that keeps the messages read whole, and a save that keeps the
// old file beside the new one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "conduits/mail/store/tests/store_test_support.h"

namespace mailstoretest {
namespace {

using MailDatDamaged = StoreTest;

// kFirst up to its recipient count.
const std::string kFirstHead = kFirst.substr(0, kFirst.size() - 36);

// Tries every length from 0 to 302 of the 303 golden bytes, so a cut falls inside each field and
// on each boundary, and carries every one through both a load and a save.
TEST_F(MailDatDamaged, EveryCutKeepsTheWholeMessagesBeforeItAndTheOldFile) {
  // The offsets just past the first and second messages: 4 + 146 = 150 and 150 + 74 = 224. A cut
  // at 149 keeps no message, one at 150 keeps one, and one at 224 keeps two.
  const size_t ends[] = {4 + kFirst.size(), 4 + kFirst.size() + kSecond.size()};
  for (size_t cut = 0; cut < kGoldenFile.size(); ++cut) {
    const std::string what = "cut at " + std::to_string(cut);
    const std::string bytes = kGoldenFile.substr(0, cut);
    WriteBytes(path_, bytes);
    // Clears the copy left by the cut before, so that the .bad bytes compared below can only come
    // from this round.
    std::filesystem::remove(path_ + ".bad");

    CMessageMgr store;
    ASSERT_EQ(store.Load(path_), kMessageStoreDamaged) << what;
    EXPECT_EQ(store.State(), MessageStoreState::kDamaged) << what;
    EXPECT_NE(store.LastError().find(path_ + ": "), std::string::npos) << what;
    // Which of the two wordings appears depends on where the cut falls, so either one passes.
    EXPECT_TRUE(store.LastError().find("runs past the end") != std::string::npos ||
                store.LastError().find("that the file cannot hold") != std::string::npos)
        << what << ": " << store.LastError();
    const int32_t kept = cut >= ends[1] ? 2 : cut >= ends[0] ? 1 : 0;
    ASSERT_EQ(store.GetCount(), kept) << what;
    // The second message has no field check here; the bytes saved below cover it.
    if (kept >= 1) ExpectSameMessage(*store.Lookup(0), *FirstMessage(), what);

    // Saved back: the messages read so far, and the old bytes beside them.
    ASSERT_EQ(store.Save(path_), kMessageStoreOk) << what << ": " << store.LastError();
    EXPECT_EQ(store.BadCopyPath(), path_ + ".bad") << what;
    EXPECT_EQ(Contents(path_ + ".bad"), bytes) << what;
    // The count is written anew for the messages kept, not copied from the damaged file: a cut at
    // 200 gives a count of 1 and kFirst, without the half-read second message.
    const std::string keptBytes = kept == 0   ? Le(0)
                                  : kept == 1 ? Le(1) + kFirst
                                              : Le(2) + kFirst + kSecond;
    EXPECT_EQ(Contents(path_), keptBytes) << what;
  }
}

TEST_F(MailDatDamaged, CountsAndLengthsThatTheFileCannotHold) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t kept;
    const char* error;
  };
  // Counts are signed, so Le(0xFFFFFFFE) reads as -2. kFirstHead lacks the last 36 bytes of
  // kFirst, a count (4) and two recipients (18 + 14), so the value put after it is read as the
  // recipient count. In the text cases Le(1) + Le(0) are the message count and record id, which
  // makes the next bytes the desktop id's length: 0xFF, then 0xFFFF, then 0x7FFFFFFF. A 16-bit
  // 0xFFFE in that place marks wide characters instead.
  const Case cases[] = {
      {"a negative message count", Le(0xFFFFFFFF) + kFirst, 0, "a message count of -1"},
      {"more messages than the file holds", Le(1000) + kFirst, 1, "message 2 of 1000"},
      {"the largest message count", Le(0x7FFFFFFF), 0, "runs past the end"},
      {"a huge recipient count", Le(1) + kFirstHead + Le(0x7FFFFFFF), 0,
       "a recipient count of 2147483647"},
      {"a negative recipient count", Le(1) + kFirstHead + Le(0xFFFFFFFE), 0,
       "a recipient count of -2"},
      {"a text longer than the file",
       Le(1) + Le(0) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), 0,
       "a text of 2147483647 bytes runs past the end"},
      {"a wide-character text", Le(1) + Le(0) + Bytes({0xFF, 0xFE, 0xFF, 0x01, 0x00}), 0,
       "a wide-character text"},
      {"bytes after the last message", kGoldenFile + "x", 3, "1 bytes after the last message"},
  };
  for (const Case& c : cases) {
    WriteBytes(path_, c.bytes);
    CMessageMgr store;
    EXPECT_EQ(store.Load(path_), kMessageStoreDamaged) << c.what;
    EXPECT_EQ(store.GetCount(), c.kept) << c.what;
    EXPECT_NE(store.LastError().find(c.error), std::string::npos)
        << c.what << ": " << store.LastError();
  }
}

TEST_F(MailDatDamaged, NoCollectionTakesMoreThanItsIndexesHold) {
  // All 65537 messages are really in the file, so it is the limit of 65536 that ends the load and
  // not a lack of bytes. Those that fit are kept.
  std::string manyMessages = Le(0x10001);
  for (int i = 0; i < 0x10001; ++i) manyMessages += kSecond;
  WriteBytes(path_, manyMessages);
  CMessageMgr store;
  EXPECT_EQ(store.Load(path_), kMessageStoreDamaged);
  EXPECT_EQ(store.GetCount(), 0x10000);
  EXPECT_NE(store.LastError().find("more than a store holds"), std::string::npos)
      << store.LastError();

  std::string manyRecipients = Le(1) + kFirstHead + Le(0x10001);
  // Each recipient takes 4 + 1 + 1 = 6 bytes and none is missing, so the count itself must be what
  // is refused.
  for (int i = 0; i < 0x10001; ++i) manyRecipients += Le(1) + Short("") + Short("");
  WriteBytes(path_, manyRecipients);
  CMessageMgr again;
  EXPECT_EQ(again.Load(path_), kMessageStoreDamaged);
  EXPECT_NE(again.LastError().find("a recipient count of 65537"), std::string::npos)
      << again.LastError();
}

TEST_F(MailDatDamaged, AStoreThatCannotBeReadIsMovedAsideNotOverwritten) {
  // A folder in the place of mail.dat cannot be read as a file. The file put inside shows later
  // that the folder was moved whole.
  ASSERT_TRUE(std::filesystem::create_directory(path_));
  WriteBytes(path_ + "/inside", "kept");
  CMessageMgr store;
  EXPECT_EQ(store.Load(path_), kMessageStoreUnreadable);
  EXPECT_EQ(store.State(), MessageStoreState::kUnreadable);
  EXPECT_NE(store.LastError().find("not a regular file"), std::string::npos) << store.LastError();

  store.Append(ThirdMessage());
  ASSERT_EQ(store.Save(path_), kMessageStoreOk) << store.LastError();
  EXPECT_EQ(store.BadCopyPath(), path_ + ".bad");
  EXPECT_EQ(Contents(path_ + ".bad/inside"), "kept");
  EXPECT_EQ(Contents(path_), Le(1) + kThird);

  // Now whole again: the next save has nothing to keep.
  ASSERT_EQ(store.Save(path_), kMessageStoreOk);
  // The path speaks for the latest save alone; the copy from the save before stays on disk.
  EXPECT_TRUE(store.BadCopyPath().empty());
  EXPECT_EQ(Contents(path_ + ".bad/inside"), "kept");
}

TEST_F(MailDatDamaged, WhenTheOldFileCannotBeKeptNothingIsWritten) {
  // Ten bytes hold the message count, the record id, and the desktop id's length with one of its
  // two characters, so no message is whole.
  const std::string damaged = kGoldenFile.substr(0, 10);
  WriteBytes(path_, damaged);
  ASSERT_TRUE(std::filesystem::create_directory(path_ + ".bad"));
  WriteBytes(path_ + ".bad/earlier", "x");  // a rename cannot replace it

  CMessageMgr store;
  ASSERT_EQ(store.Load(path_), kMessageStoreDamaged);
  store.Append(ThirdMessage());
  // The old file has to be out of the way before anything is written. If it cannot be moved, the
  // save gives up and the damaged bytes stay where they were.
  EXPECT_EQ(store.Save(path_), kMessageStoreNotWritten);
  EXPECT_NE(store.LastError().find("cannot be moved aside"), std::string::npos)
      << store.LastError();
  EXPECT_TRUE(store.BadCopyPath().empty());
  EXPECT_EQ(Contents(path_), damaged);
}

}  // namespace
}  // namespace mailstoretest
