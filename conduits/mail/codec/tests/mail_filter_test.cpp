// The mail preferences against bytes written out by hand, and the filter's
// verdicts.
#include <gtest/gtest.h>

#include "conduits/mail/codec/passes_filter.h"
#include "conduits/mail/codec/tests/codec_test_support.h"

namespace mailcodectest {
namespace {

// Sense 0 turns the preference's mode 2 into kFilterSkipMatching. The comma splits the first list
// in two, and the type before each word shows which list it came from: 0 to, 1 from, 2 subject.
TEST(MailFilterPreference, EveryFieldFromItsPlace) {
  // Mode 2 (filter) with sense 0, high priority 1, a byte not read,
  // truncation 0x0FA0 = 4000 big-endian, then the to, from and subject lists.
  ReadPreference pref(Bytes({2, 1, 0, 0x5A, 0x0F, 0xA0}) + Z("bob,alice") + Z("ann") + Z("sale"));
  CFilter filter;
  CMailRecordCodec codec;
  ASSERT_EQ(codec.ReadFilterPreference(filter, pref.block), 0);
  EXPECT_EQ(filter.mode, kFilterSkipMatching);
  EXPECT_EQ(filter.getHighPriority, 1);
  EXPECT_EQ(filter.truncationSize, 4000);
  EXPECT_EQ(Words(filter), "0:bob 0:alice 1:ann 2:sale");
  EXPECT_EQ(filter.toWordCount, 2);
  EXPECT_EQ(filter.fromWordCount, 1);
  EXPECT_EQ(filter.subjectWordCount, 1);
}

// The sense byte decides between the two matching modes when the mode byte is 2: zero skips
// matches, and any other value, here 7, keeps them. With mode 0 a sense of 1 changes nothing, and
// the unknown mode 9 is stored as it stands. The high priority byte is kept raw too, so 2 stays 2.
TEST(MailFilterPreference, ModesAndSense) {
  struct Case {
    uint8_t mode, high, sense;
    int32_t filterMode;
  };
  const Case cases[] = {
      {0, 0, 1, kFilterAllMail},      {1, 1, 0, kFilterSendOnly},
      {2, 0, 0, kFilterSkipMatching}, {2, 0, 7, kFilterOnlyMatching},
      {3, 2, 0, kFilterUnreadOnly},   {9, 1, 0, 9},  // rejects every message
  };
  for (const Case& c : cases) {
    // The size bytes 0x7F and 0xFF read big-endian as 32767. Three empty lists still need their
    // three NULs, and must yield no words.
    ReadPreference pref(Bytes({c.mode, c.high, c.sense, 0, 0x7F, 0xFF}) + Z("") + Z("") + Z(""));
    CFilter filter;
    CMailRecordCodec codec;
    ASSERT_EQ(codec.ReadFilterPreference(filter, pref.block), 0);
    EXPECT_EQ(filter.mode, c.filterMode) << int{c.mode} << "/" << int{c.sense};
    EXPECT_EQ(filter.getHighPriority, c.high);
    EXPECT_EQ(filter.truncationSize, 0x7FFF);
    EXPECT_EQ(Words(filter), "");
  }
}

// Comma, semicolon, space and newline separate words, and a run of them yields no empty word.
// Ignored words are compared whole and without regard to case: "THE" goes, while "the-end" stays
// because the hyphen does not split it. Of the 1100 letters the first 1023 are kept, and the rest
// must not start a second word.
TEST(MailFilterPreference, WordLists) {
  struct Case {
    const char* what;
    std::string lists;  // after the fixed part
    std::string words;
  };
  const Case cases[] = {
      {"only ignored words", Z("The, and; or a") + Z("") + Z(""), ""},
      {"ignored words in any case", Z("THE And oR A the-end") + Z("") + Z(""), "0:the-end"},
      {"runs of separators", Z(",,bob,,alice;\n ") + Z("") + Z(""), "0:bob 0:alice"},
      {"each list its type", Z("") + Z("x y") + Z("z"), "1:x 1:y 2:z"},
      {"a word cut to its longest", Z(std::string(1100, 'w')) + Z("") + Z(""),
       "0:" + std::string(1023, 'w')},
      {"the last list without its NUL", Z("to") + Z("from") + "subj", "0:to 1:from 2:subj"},
      {"lists missing at the end", Z("to"), "0:to"},
      {"no lists at all", "", ""},
  };
  for (const Case& c : cases) {
    // The fixed part is the same for each case, so the expected words depend on the lists alone.
    ReadPreference pref(Bytes({2, 1, 1, 0, 0, 10}) + c.lists);
    CFilter filter;
    CMailRecordCodec codec;
    ASSERT_EQ(codec.ReadFilterPreference(filter, pref.block), 0) << c.what;
    EXPECT_EQ(Words(filter), c.words) << c.what;
  }
}

// The reader may use no more than the smaller of the bytes copied and the buffer's size. Nine
// bytes said to be 4000 still end after "bob"; ten bytes copied cover the six fixed ones and "bob"
// with its NUL, so "ann" is not reached. Five copied bytes fail even though the buffer holds all
// six.
TEST(MailFilterPreference, ShortOrLyingPreferencesKeepTheDefaults) {
  struct Case {
    const char* what;
    std::string data;
    int bytesCopied;  // -1: the data's size
    int32_t result;
    std::string words;
  };
  const Case cases[] = {
      {"no buffer", "", -1, -1, ""},
      {"shorter than the fixed part", Bytes({2, 1, 1, 0, 0}), -1, -1, ""},
      {"fewer bytes copied than the fixed part", Bytes({2, 1, 1, 0, 0, 10}), 5, -1, ""},
      {"more bytes copied than the buffer holds", Bytes({2, 1, 1, 0, 0, 10}) + "bob", 4000, 0,
       "0:bob"},
      {"the bytes copied end the lists", Bytes({2, 1, 1, 0, 0, 10}) + Z("bob") + Z("ann"), 10, 0,
       "0:bob"},
  };
  for (const Case& c : cases) {
    ReadPreference pref(c.data);
    // Overrides the count after the constructor has set it to the data's size; bufferSize keeps
    // the true size, so the two disagree.
    if (c.bytesCopied >= 0) pref.block.bytesCopied = static_cast<uint16_t>(c.bytesCopied);
    CFilter filter;
    CMailRecordCodec codec;
    EXPECT_EQ(codec.ReadFilterPreference(filter, pref.block), c.result) << c.what;
    EXPECT_EQ(Words(filter), c.words) << c.what;
    // A failed read must also leave an error text and a filter still at its defaults. Mode 2 and
    // truncation size 10 in the six-byte case would show up here if the reader stored fields
    // before checking the length.
    if (c.result == 0) continue;
    EXPECT_FALSE(codec.LastError().empty()) << c.what;
    EXPECT_EQ(filter.mode, kFilterAllMail) << c.what;
    EXPECT_EQ(filter.truncationSize, 4000) << c.what;
    EXPECT_EQ(filter.getHighPriority, 1) << c.what;
  }
}

// The text ends at the first of its NUL, the bytes copied and the buffer's end. "Annabel" with 3
// bytes copied gives "Ann", and so does a three-byte buffer said to hold 300.
TEST(MailSignaturePreference, TheTextUpToItsNul) {
  struct Case {
    const char* what;
    std::string data;
    int bytesCopied;
    std::string text;
  };
  const Case cases[] = {
      {"a signature", Z("Regards, Ann") + "junk", -1, "Regards, Ann"},
      {"none", "", -1, ""},
      {"without its NUL", "Ann", -1, "Ann"},
      {"more copied than the buffer", "Ann", 300, "Ann"},
      {"the bytes copied end it", "Annabel", 3, "Ann"},
  };
  for (const Case& c : cases) {
    ReadPreference pref(c.data);
    if (c.bytesCopied >= 0) pref.block.bytesCopied = static_cast<uint16_t>(c.bytesCopied);
    CMailRecordCodec codec;
    // Starts non-empty so that the case without a buffer proves the old text is cleared.
    std::string out = "old";
    // Compares addresses because the method must return the caller's own string, not another one
    // with equal text.
    EXPECT_EQ(&codec.ReadSignaturePreference(out, pref.block), &out) << c.what;
    EXPECT_EQ(out, c.text) << c.what;
  }
}

// These values remain in force when reading a preference fails, so a new filter lets all mail
// through.
TEST(MailFilter, TheDefaults) {
  CFilter filter;
  EXPECT_EQ(filter.signature, "");
  EXPECT_EQ(filter.truncationSize, 4000);
  EXPECT_EQ(filter.mode, kFilterAllMail);
  EXPECT_EQ(filter.getHighPriority, 1);
  EXPECT_EQ(filter.toWordCount + filter.fromWordCount + filter.subjectWordCount, 0);
  EXPECT_EQ(filter.words.GetCount(), 0);
}

// A filter of a mode and words, as the preference reader leaves it.
std::unique_ptr<CFilter> Filter(int32_t mode, std::vector<std::pair<int32_t, std::string>> words,
                                int32_t high = 1) {
  auto f = std::make_unique<CFilter>();
  f->mode = mode;
  f->getHighPriority = high;
  for (auto& [type, word] : words) {
    f->words.Append(std::make_unique<CFilterType>(type, word));
    // The count has to grow with the list: PassesMailFilter takes a count of zero as a list
    // already matched and then skips its words. The conditional yields the field itself, so the
    // increment lands on the chosen counter; a type other than to or from counts as subject.
    ++(type == kFilterWordTo     ? f->toWordCount
       : type == kFilterWordFrom ? f->fromWordCount
                                 : f->subjectWordCount);
  }
  return f;
}

// The Cc recipient Bob stands before the To recipient, so a search for To has to pass over him.
// The To name is empty, which leaves the address as the one place a to word can match.
std::unique_ptr<CMessage> Mail(const std::string& subject, const std::string& to = "carl@x.org",
                               int32_t priority = kPriorityNormal) {
  auto m = std::make_unique<CMessage>();
  m->subject = subject;
  m->senderName = "Ann Lee";
  m->senderAddress = "ann@x.org";
  m->priority = priority;
  m->recipients.Append(std::make_unique<CRecipient>(kRecipientCc, "Bob", "bob@x.org"));
  m->recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "", to));
  return m;
}

TEST(MailFilter, Verdicts) {
  struct Case {
    const char* what;
    std::unique_ptr<CFilter> filter;
    std::unique_ptr<CMessage> message;
    int32_t copied;
  };
  // The two read messages are built ahead of the table because their flags are set after Mail
  // returns; the table then takes them over by move.
  auto read = Mail("x");
  read->readOnDesktop = 1;
  auto readThere = Mail("x");
  readThere->readOnHandheld = 1;
  const int32_t W = kFilterWordTo, F = kFilterWordFrom, S = kFilterWordSubject;
  Case cases[] = {
      {"all mail", Filter(kFilterAllMail, {{S, "sale"}}), Mail("Sale"), 1},
      {"unread only: unread", Filter(kFilterUnreadOnly, {}), Mail("x"), 1},
      {"unread only: read here", Filter(kFilterUnreadOnly, {}), std::move(read), 0},
      {"unread only: read there", Filter(kFilterUnreadOnly, {}), std::move(readThere), 0},
      {"skip sale: a sale", Filter(kFilterSkipMatching, {{S, "sale"}}), Mail("Big SALE now"), 0},
      {"skip sale: other mail", Filter(kFilterSkipMatching, {{S, "sale"}}), Mail("Lunch"), 1},
      {"skip SALE: the word in any case", Filter(kFilterSkipMatching, {{S, "SALE"}}), Mail("sale"),
       0},
      {"skip sale: high priority always", Filter(kFilterSkipMatching, {{S, "sale"}}),
       Mail("sale", "carl@x.org", kPriorityHigh), 1},
      {"skip sale: high priority only with exactly 1",
       Filter(kFilterSkipMatching, {{S, "sale"}}, 2), Mail("sale", "carl@x.org", kPriorityHigh), 0},
      {"skip sale to bob: only the subject matches",
       Filter(kFilterSkipMatching, {{W, "bob"}, {S, "sale"}}), Mail("sale"), 1},
      {"skip sale to carl: both match", Filter(kFilterSkipMatching, {{W, "CARL"}, {S, "sale"}}),
       Mail("sale"), 0},
      {"only from ann: by name", Filter(kFilterOnlyMatching, {{F, "lee"}}), Mail("x"), 1},
      {"only from ann: by address", Filter(kFilterOnlyMatching, {{F, "ann@"}}), Mail("x"), 1},
      {"only from bob", Filter(kFilterOnlyMatching, {{F, "bob"}}), Mail("x"), 0},
      {"only to bob: a cc is not a to", Filter(kFilterOnlyMatching, {{W, "bob"}}), Mail("x"), 0},
      {"only to one of two words", Filter(kFilterOnlyMatching, {{W, "bob"}, {W, "carl"}}),
       Mail("x"), 1},
      {"only matching, no words", Filter(kFilterOnlyMatching, {}), Mail("x"), 0},
      {"skip matching, no words", Filter(kFilterSkipMatching, {}), Mail("x"), 1},
      {"send only", Filter(kFilterSendOnly, {}), Mail("x"), 0},
      {"send only: high priority", Filter(kFilterSendOnly, {}),
       Mail("x", "carl@x.org", kPriorityHigh), 1},
      {"an unknown mode", Filter(9, {}), Mail("x"), 0},
  };
  for (Case& c : cases) EXPECT_EQ(PassesMailFilter(*c.filter, *c.message), c.copied) << c.what;
}

}  // namespace
}  // namespace mailcodectest
