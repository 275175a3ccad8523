// mail.dat bytes written out by hand, field by field, and the messages they
// hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "conduits/mail/store/message_mgr.h"
#include "tests/support/temp_home.h"

namespace mailstoretest {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Going through uint8_t lets values such as 0xFF be written plainly. Zero bytes are kept too,
  // where a string literal turned into a std::string would end at the first.
  for (int v : values) out.push_back(static_cast<char>(static_cast<uint8_t>(v)));
  return out;
}

// A 32-bit value, least significant byte first.
inline std::string Le(uint32_t v) {
  // Le(0x01020304) gives 04 03 02 01. The parameter is unsigned, so a negative count is written as
  // its bit pattern: 0xFFFFFFFF for -1.
  return Bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 24)});
}

// A text shorter than 255 characters: its length in one byte, then the text.
inline std::string Short(const std::string& text) {
  // Short("D1") gives 02 44 31, and an empty text the single byte 00. A length byte of 0xFF would
  // announce a longer prefix, hence the limit.
  return std::string(1, static_cast<char>(text.size())) + text;
}

// The first message: every field set, two recipients.
inline const std::string kFirst =
    Le(0x01020304) + Short("D1") +   // record id, desktop id
    Le(3) + Le(1) + Le(0) + Le(1) +  // category, read here, read there, on handheld
    Le(0x5F000000) +                 // date
    Short("Hello") + Short("Ann Lee") + Short("ann@example.com") + Short("Hi\r\nthere") + Le(2) +
    Le(1) + Le(0) + Le(1) + Le(1) +              // priority, confirmations, signature, truncated
    Short("C7") +                                // conversation id
    Le(1) + Le(1) + Le(0) + Le(0) + Le(0) +      // to, cc, bcc counts, reserved
    Le(2) +                                      // recipients
    Le(1) + Short("Bob") + Short("bob@x.org") +  //
    Le(2) + Short("") + Short("cc@x.org");
// The second: a new message's values, no recipients.
inline const std::string kSecond = Le(0) + Short("") + Le(0) + Le(0) + Le(0) + Le(0) + Le(0) +
                                   Short("") + Short("") + Short("") + Short("") + Le(1) + Le(0) +
                                   Le(0) + Le(0) + Le(0) + Short("") + Le(0) + Le(0) + Le(0) +
                                   Le(0) + Le(0) + Le(0);
// The third: a subject.
inline const std::string kThird = Le(7) + Short("") + Le(0) + Le(0) + Le(0) + Le(0) + Le(0) +
                                  Short("Third") + Short("") + Short("") + Short("") + Le(1) +
                                  Le(0) + Le(0) + Le(0) + Le(0) + Short("") + Le(0) + Le(0) +
                                  Le(0) + Le(0) + Le(0) + Le(0);
// 4 + 146 + 74 + 79 = 303 bytes. These strings are built at start-up in the order of their
// definitions, so this one has to stay below the three it joins.
inline const std::string kGoldenFile = Le(3) + kFirst + kSecond + kThird;

// The same message as kFirst, kept in step by hand: a change to one needs the same change in the
// other. Fields that kFirst gives as 0, such as readOnHandheld, confirmDelivery and bccCount, are
// left at their defaults.
inline std::unique_ptr<CMessage> FirstMessage() {
  auto m = std::make_unique<CMessage>();
  m->recordId = 0x01020304;
  m->desktopId = "D1";
  m->category = 3;
  m->readOnDesktop = 1;
  m->onHandheld = 1;
  m->date = 0x5F000000;
  m->subject = "Hello";
  m->senderName = "Ann Lee";
  m->senderAddress = "ann@example.com";
  m->body = "Hi\r\nthere";
  m->priority = 2;
  m->confirmRead = 1;
  m->signature = 1;
  m->truncated = 1;
  m->conversationId = "C7";
  // These counts are fields of their own in the file, apart from the length of the recipient list,
  // so they are set here to agree with the two recipients below.
  m->toCount = 1;
  m->ccCount = 1;
  m->recipients.Append(std::make_unique<CRecipient>(kRecipientTo, "Bob", "bob@x.org"));
  m->recipients.Append(std::make_unique<CRecipient>(kRecipientCc, "", "cc@x.org"));
  return m;
}

// Differs from a new message in its record id and subject alone, as kThird differs from kSecond.
inline std::unique_ptr<CMessage> ThirdMessage() {
  auto m = std::make_unique<CMessage>();
  m->recordId = 7;
  m->subject = "Third";
  return m;
}

// Expects an empty store. The order is that of kGoldenFile, so the messages get indexes 0, 1 and
// 2, and the tests look them up by these.
inline void FillGolden(CMessageMgr& store) {
  store.Append(FirstMessage());
  store.Append(std::make_unique<CMessage>());
  store.Append(ThirdMessage());
}

inline std::string Contents(const std::string& path) {
  // Binary mode and the buffer iterator pass every byte through, line ends and blanks included. A
  // file that cannot be opened gives an empty string, so an empty result does not prove that the
  // file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the caller's next line loads it. Whatever the file held before is cut away.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every stored field of two messages, recipients included.
inline void ExpectSameMessage(const CMessage& a, const CMessage& b, const std::string& what) {
  // EXPECT rather than ASSERT, so that one run reports every field that differs. recordState,
  // desktopReference and dropMark are left out because the file does not hold them.
  EXPECT_EQ(a.recordId, b.recordId) << what;
  EXPECT_EQ(a.desktopId, b.desktopId) << what;
  EXPECT_EQ(a.category, b.category) << what;
  EXPECT_EQ(a.readOnDesktop, b.readOnDesktop) << what;
  EXPECT_EQ(a.readOnHandheld, b.readOnHandheld) << what;
  EXPECT_EQ(a.onHandheld, b.onHandheld) << what;
  EXPECT_EQ(a.date, b.date) << what;
  EXPECT_EQ(a.subject, b.subject) << what;
  EXPECT_EQ(a.senderName, b.senderName) << what;
  EXPECT_EQ(a.senderAddress, b.senderAddress) << what;
  EXPECT_EQ(a.body, b.body) << what;
  EXPECT_EQ(a.priority, b.priority) << what;
  EXPECT_EQ(a.confirmRead, b.confirmRead) << what;
  EXPECT_EQ(a.confirmDelivery, b.confirmDelivery) << what;
  EXPECT_EQ(a.signature, b.signature) << what;
  EXPECT_EQ(a.truncated, b.truncated) << what;
  EXPECT_EQ(a.conversationId, b.conversationId) << what;
  EXPECT_EQ(a.toCount, b.toCount) << what;
  EXPECT_EQ(a.ccCount, b.ccCount) << what;
  EXPECT_EQ(a.bccCount, b.bccCount) << what;
  EXPECT_EQ(a.reserved1, b.reserved1) << what;
  EXPECT_EQ(a.reserved2, b.reserved2) << what;
  // Stops here when the lengths differ, since the loop below walks both lists by the first one's
  // count.
  ASSERT_EQ(a.recipients.GetCount(), b.recipients.GetCount()) << what;
  for (int32_t i = 0; i < a.recipients.GetCount(); ++i) {
    const CRecipient* ra = a.recipients.Lookup(i);
    const CRecipient* rb = b.recipients.Lookup(i);
    // Lookup gives null for an index without an entry, and the lines below would dereference it.
    ASSERT_TRUE(ra != nullptr && rb != nullptr) << what << ", recipient " << i;
    EXPECT_EQ(ra->type, rb->type) << what << ", recipient " << i;
    EXPECT_EQ(ra->name, rb->name) << what << ", recipient " << i;
    EXPECT_EQ(ra->address, rb->address) << what << ", recipient " << i;
  }
}

class StoreTest : public ::testing::Test {
 protected:
  // Must stay above path_, whose initializer uses it: members are set up in the order they are
  // declared. Each test has a fixture object of its own, so no test sees another's mail.dat.
  testsupport::TempHome home_;
  std::string path_ = home_.path() + "/mail.dat";
};

}  // namespace mailstoretest
