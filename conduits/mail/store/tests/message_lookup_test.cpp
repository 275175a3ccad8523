// The store's look-ups and its collections' rules.
#include <gtest/gtest.h>

#include "conduits/mail/store/tests/store_test_support.h"

namespace mailstoretest {
namespace {

// Fields not given here keep a new message's values, among them a desktopReference of zeros.
std::unique_ptr<CMessage> Message(uint32_t recordId, const std::string& desktopId,
                                  const std::string& subject, int32_t date) {
  auto m = std::make_unique<CMessage>();
  m->recordId = recordId;
  m->desktopId = desktopId;
  m->subject = subject;
  m->date = date;
  return m;
}

// Where two messages share an id, the one with the lower index is found.
TEST(MessageLookup, ByRecordIdAndDesktopIdTheFirstInIndexOrder) {
  CMessageMgr store;
  store.Append(Message(10, "AbC", "one", 0));
  store.Append(Message(20, "abc", "two", 0));
  store.Append(Message(20, "xyz", "three", 0));
  CMessage* found = nullptr;
  // The result is the index, and the message comes back through the pointer.
  EXPECT_EQ(store.FindByRecordId(20, &found), 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->subject, "two");
  // found still points at the message from the call before, so the null below shows that a miss
  // clears it.
  EXPECT_EQ(store.FindByRecordId(30, &found), -1);
  EXPECT_EQ(found, nullptr);

  ASSERT_NE(store.FindByDesktopId("abc"), nullptr);
  EXPECT_EQ(store.FindByDesktopId("abc")->subject, "two");  // bytes, not case
  EXPECT_EQ(store.FindByDesktopId("ABC"), nullptr);
  EXPECT_EQ(store.FindByDesktopId("none"), nullptr);
}

// A message counts as known when it has a desktop id or a desktopReference other than zeros. The
// first four messages each fail one condition, so the fifth is found only if every condition is
// applied.
TEST(MessageLookup, ByDateAndSubjectOnlyMessagesTheMailSystemDoesNotKnow) {
  CMessageMgr store;
  store.Append(Message(1, "id", "Hello", 100));  // known by id
  auto byReference = Message(2, "", "Hello", 100);
  // The first number is zero on purpose: both have to be looked at before a reference counts as
  // unset.
  byReference->desktopReference = {0, 3};  // known by reference
  store.Append(std::move(byReference));
  store.Append(Message(3, "", "hello", 100));  // subject differs in case
  store.Append(Message(4, "", "Hello", 101));  // another date
  store.Append(Message(5, "", "Hello", 100));  // the one
  CMessage probe;
  probe.subject = "Hello";
  probe.date = 100;
  CMessage* found = store.FindByDateAndSubject(probe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->recordId, 5u);
  probe.subject = "Other";
  EXPECT_EQ(store.FindByDateAndSubject(probe), nullptr);
}

TEST(MessageLookup, ByContentTheRulesOfEachField) {
  // The handheld's record: dated 1000, a body.
  CMessage record;
  record.date = 1000;
  record.subject = "Lunch";
  record.senderAddress = "ann@x.org";
  record.category = 0;
  record.body = "Shall we\r\nmeet?";

  struct Case {
    const char* what;
    void (*change)(CMessage&);
    bool found;
  };
  // A stored message may be at most 59 seconds later than the record (1059 passes, 1060 does not),
  // with no limit on how much earlier. Texts are compared with case. The body must be equal,
  // unless the stored message is marked truncated; then it need only be the start of the record's
  // body.
  const Case cases[] = {
      {"the same content", [](CMessage&) {}, true},
      {"on the handheld", [](CMessage& m) { m.onHandheld = 1; }, false},
      {"dated 59 seconds after", [](CMessage& m) { m.date = 1059; }, true},
      {"dated 60 seconds after", [](CMessage& m) { m.date = 1060; }, false},
      {"dated long before", [](CMessage& m) { m.date = -2000000000; }, true},
      {"another subject", [](CMessage& m) { m.subject = "lunch"; }, false},
      {"another sender", [](CMessage& m) { m.senderAddress = "bob@x.org"; }, false},
      {"another category", [](CMessage& m) { m.category = 3; }, false},
      {"another body", [](CMessage& m) { m.body = "Shall we\r\nmeet!"; }, false},
      {"truncated, the record's body goes on",
       [](CMessage& m) {
         // The 8 stored bytes equal the first 8 of the record's 15.
         m.truncated = 1;
         m.body = "Shall we";
       },
       true},
      {"not truncated, the record's body goes on", [](CMessage& m) { m.body = "Shall we"; }, false},
      {"truncated, the record's body starts otherwise",
       [](CMessage& m) {
         m.truncated = 1;
         m.body = "Shall I";
       },
       false},
      {"truncated, the stored body is longer",
       [](CMessage& m) {
         // 16 stored bytes cannot be the start of a body of 15.
         m.truncated = 1;
         m.body = "Shall we\r\nmeet?!";
       },
       false},
  };
  for (const Case& c : cases) {
    CMessageMgr store;
    auto stored = std::make_unique<CMessage>();
    stored->date = record.date;
    stored->subject = record.subject;
    stored->senderAddress = record.senderAddress;
    stored->category = record.category;
    stored->body = record.body;
    // The copy matches the record until this call, so the result hangs on the change alone.
    c.change(*stored);
    // Taken before the store becomes the owner, so that the check below can tell that the very
    // object stored comes back.
    CMessage* expected = stored.get();
    store.Append(std::move(stored));
    EXPECT_EQ(store.FindByContent(record), c.found ? expected : nullptr) << c.what;
  }
}

TEST(MessageLookup, ReplaceOnlyWhereAMessageIs) {
  CMessageMgr store;
  store.Append(Message(1, "", "old", 0));
  EXPECT_EQ(store.Replace(0, Message(2, "", "new", 0)), 1);
  EXPECT_EQ(store.Lookup(0)->subject, "new");
  // Index 1 is where an append would go, but Replace does not add: it returns 0 and the count
  // stays 1.
  EXPECT_EQ(store.Replace(1, Message(3, "", "nowhere", 0)), 0);
  EXPECT_EQ(store.GetCount(), 1);
  EXPECT_EQ(store.Lookup(1), nullptr);
  // A negative index gives null, as one past the end does.
  EXPECT_EQ(store.Lookup(-1), nullptr);
  store.RemoveAll();
  EXPECT_EQ(store.GetCount(), 0);
  EXPECT_EQ(store.Lookup(0), nullptr);
}

// Without gaps the new index equals the count. A save that removes a message ends that, so callers
// must go by the index Append returns.
TEST(MessageLookup, AnAppendAfterASaveLeftGapsTakesAFreeIndex) {
  testsupport::TempHome home;
  CMessageMgr store;
  store.Append(Message(1, "", "a", 0));
  store.Append(Message(2, "", "b", 0));
  store.Append(Message(3, "", "c", 0));
  store.Lookup(0)->dropMark = 1;
  ASSERT_EQ(store.Save(home.path() + "/mail.dat"), kMessageStoreOk);
  // Two messages under indexes 1 and 2: the count, 2, is taken.
  const int32_t index = store.Append(Message(4, "", "d", 0));
  EXPECT_EQ(index, 3);
  // Had the count been used as the index, this message would have been overwritten.
  EXPECT_EQ(store.Lookup(2)->subject, "c");
  EXPECT_EQ(store.Lookup(3)->subject, "d");
  EXPECT_EQ(store.GetCount(), 3);
}

TEST(MessageLookup, AFullCollectionRefusesMore) {
  CRecipientMgr list;
  // Indexes run from 0 to 65535. A full list answers -1 and keeps its count.
  for (int i = 0; i < 0x10000; ++i) ASSERT_EQ(list.Append(std::make_unique<CRecipient>()), i);
  EXPECT_EQ(list.Append(std::make_unique<CRecipient>()), -1);
  EXPECT_EQ(list.GetCount(), 0x10000);
}

TEST(MessageLookup, NextRecipientOfTypeStepsThroughOneList) {
  CRecipientMgr list;
  list.Append(std::make_unique<CRecipient>(kRecipientCc, "c1", ""));
  list.Append(std::make_unique<CRecipient>(kRecipientTo, "t1", ""));
  list.Append(std::make_unique<CRecipient>(kRecipientCc, "c2", ""));
  list.Append(std::make_unique<CRecipient>(kRecipientTo, "t2", ""));
  std::string names;
  // The call sets pos to the index it found, and ++pos steps past it; without that the same
  // recipient would come back for ever. The searches start at 0, 2 and 4 and end at 1, 3 and 4,
  // the last with null, which ends the loop.
  for (int32_t pos = 0; CRecipient* r = list.NextRecipientOfType(&pos, kRecipientTo); ++pos) {
    names += r->name + "@" + std::to_string(pos) + " ";
  }
  EXPECT_EQ(names, "t1@1 t2@3 ");
  int32_t pos = 0;
  EXPECT_EQ(list.NextRecipientOfType(&pos, kRecipientBcc), nullptr);
  // With no match the position is the count, so another call from there finds nothing either.
  EXPECT_EQ(pos, 4);
}

}  // namespace
}  // namespace mailstoretest
