// The parser against message shapes met in real mail, each built here by hand.
#include <gtest/gtest.h>

#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/text_forms.h"

namespace mailsys {
namespace {

// One hand-made message and the values ParseMessage should give for it.
struct Shape {
  // Shown by SCOPED_TRACE, so a failed check names its case.
  const char* what;
  std::string bytes;
  std::string subject;
  std::string fromName;
  std::string fromAddress;
  std::string body;
  // Unix time; 0 is expected when the message has no Date header.
  int64_t date;
  std::vector<std::string> attachmentNames;
  // Runs parallel to attachmentNames, so both need the same length.
  std::vector<std::string> attachmentContents;
};

// Ends after a header line without the blank line that closes the headers, so each case can add
// its own.
const std::string kHead = "From: Bob Stone <bob@example.org>\nTo: ann@example.org\n";

// The expected date 889088820 is 10290 days after the epoch (889056000 seconds) plus 9 h 7 min
// (32820 seconds). Literals such as "\xDF" "e" are split because a hex escape would swallow the
// next letter if it is a hex digit. The binary attachment gives its length, 9, because its first
// byte is NUL and would otherwise end the string at once. Texts in a multipart have no final line
// end, as the newline before a boundary belongs to the boundary.
std::vector<Shape> Shapes() {
  return {
      {"plain, folded subject, LF lines, Date",
       kHead + "Subject: Lunch\n on\n\tFriday\nDate: Thu, 05 Mar 1998 09:07:00 +0000\n\nOne\nTwo\n",
       "Lunch on Friday",
       "Bob Stone",
       "bob@example.org",
       "One\r\nTwo\r\n",
       889088820,
       {},
       {}},
      {"CR LF lines kept once, no Date",
       "From: bob@example.org\r\nSubject: x\r\n\r\nA\r\nB\r\n",
       "x",
       "",
       "bob@example.org",
       "A\r\nB\r\n",
       0,
       {},
       {}},
      {"alternative takes the plain part",
       kHead +
           "Subject: alt\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=XX\n\n"
           "--XX\nContent-Type: text/html\n\n<p>html</p>\n--XX\nContent-Type: text/plain\n\n"
           "plain text\n--XX--\n",
       "alt",
       "Bob Stone",
       "bob@example.org",
       "plain text",
       0,
       {},
       {}},
      {"quoted-printable soft breaks in ISO-8859-1",
       kHead + "Subject: qp\nMIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
               "Content-Transfer-Encoding: quoted-printable\n\nHello=\n World caf=E9=\n!\n",
       "qp",
       "Bob Stone",
       "bob@example.org",
       "Hello World caf\xE9!\r\n",
       0,
       {},
       {}},
      {"base64 UTF-8 body to Windows-1252",
       kHead + "Subject: b64\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
               "Content-Transfer-Encoding: base64\n\nR3LDvMOfZSDigqwgU3RyYcOfZQo=\n",
       "b64",
       "Bob Stone",
       "bob@example.org",
       "Gr\xFC\xDF"
       "e \x80 Stra\xDF"
       "e\r\n",
       0,
       {},
       {}},
      {"encoded words: UTF-8 subject, ISO-8859-1 name",
       "From: =?ISO-8859-1?Q?Andr=E9_M=FCller?= <andre@example.org>\n"
       "Subject: =?UTF-8?B?Q2Fmw6k=?= =?UTF-8?Q?_=E2=82=AC5?=\n\nx\n",
       "Caf\xE9 \x80"
       "5",
       "Andr\xE9 M\xFCller",
       "andre@example.org",
       "x\r\n",
       0,
       {},
       {}},
      {"Windows-1252 body stays as its bytes",
       kHead + "Subject: w\nMIME-Version: 1.0\nContent-Type: text/plain; charset=windows-1252\n"
               "Content-Transfer-Encoding: 8bit\n\n\x93quoted\x94 \x80 \xE9\n",
       "w",
       "Bob Stone",
       "bob@example.org",
       "\x93quoted\x94 \x80 \xE9\r\n",
       0,
       {},
       {}},
      {"attachment with a hostile name",
       kHead + "Subject: att\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n"
               "--B\nContent-Type: text/plain\n\nsee file\n--B\nContent-Type: "
               "application/octet-stream\n"
               "Content-Disposition: attachment; filename=\"../../x\"\n"
               "Content-Transfer-Encoding: base64\n\nAAFiaW5hcnn/\n--B\n"
               "Content-Type: text/plain; name=\"..\\\\..\\\\evil.txt\"\n"
               "Content-Disposition: attachment\n\nnote\n--B--\n",
       "att",
       "Bob Stone",
       "bob@example.org",
       "see file",
       0,
       {"x", "evil.txt"},
       {std::string("\x00\x01"
                    "binary\xFF",
                    9),
        "note"}},
  };
}

TEST(MimeForms, EachShapeReadsAsItsSender) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.what);
    ParsedMessage p;
    ASSERT_TRUE(ParseMessage(s.bytes, p));
    EXPECT_EQ(p.message.subject, s.subject);
    EXPECT_EQ(p.message.from.name, s.fromName);
    EXPECT_EQ(p.message.from.address, s.fromAddress);
    // Extra CR LF pairs at the end are trimmed only while the body is longer than expected, so a
    // missing line end still fails the comparison.
    std::string body = p.message.body;
    while (s.body.size() < body.size() && body.ends_with("\r\n")) body.resize(body.size() - 2);
    EXPECT_EQ(body, s.body);
    EXPECT_EQ(p.message.date, s.date);
    // Must be an ASSERT: the loop below indexes the expected lists by the parsed count.
    ASSERT_EQ(p.attachments.size(), s.attachmentNames.size());
    for (size_t i = 0; i < p.attachments.size(); ++i) {
      EXPECT_EQ(p.attachments[i].fileName, s.attachmentNames[i]);
      EXPECT_EQ(p.attachments[i].content, s.attachmentContents[i]);
    }
  }
}

// The quoted comma in "Lee, Ann" must not split the name, and the Team group must turn into its
// two members. That makes two To, two Cc and one Bcc, in that order.
TEST(MimeForms, HeadersGiveRecipientsPriorityReceiptAndConversation) {
  ParsedMessage p;
  ASSERT_TRUE(
      ParseMessage("From: bob@example.org\nTo: \"Lee, Ann\" <ann@example.org>, carol@x.org\n"
                   "Cc: Team: dan@x.org, eve@x.org;\nBcc: fay@x.org\nX-Priority: 1 (Highest)\n"
                   "Disposition-Notification-To: bob@example.org\n"
                   "References: <root@x.org> <next@x.org>\nSubject: s\n\nb\n",
                   p));
  const auto& r = p.message.recipients;
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].name, "Lee, Ann");
  EXPECT_EQ(r[0].address, "ann@example.org");
  EXPECT_EQ(r[1].kind, RecipientKind::kTo);
  EXPECT_EQ(r[2].address, "dan@x.org");
  EXPECT_EQ(r[3].kind, RecipientKind::kCc);
  EXPECT_EQ(r[4].kind, RecipientKind::kBcc);
  EXPECT_EQ(p.message.priority, Priority::kHigh);
  EXPECT_TRUE(p.message.receiptRequested);
  // The first id in References is kept, not the nearest parent.
  EXPECT_EQ(p.message.conversationId, "<root@x.org>");

  // Reuses p on purpose to good effect: the receipt flag set by the first message must be gone
  // after the second parse. Importance counts here because there is no X-Priority.
  ASSERT_TRUE(ParseMessage("From: a@b.c\nImportance: low\nSubject: s\n\nb\n", p));
  EXPECT_EQ(p.message.priority, Priority::kLow);
  EXPECT_FALSE(p.message.receiptRequested);
}

// Feeds more than each limit allows and expects shortened results, not a failed parse.
TEST(MimeForms, TextsAreBounded) {
  std::string longSubject(1000, 's');
  std::string longBody;
  // 20000 lines of 5 bytes make 100000 bytes, and 120000 once each LF has become CR LF.
  for (int i = 0; i < 20000; ++i) longBody += "abcd\n";
  ParsedMessage p;
  ASSERT_TRUE(ParseMessage("From: a@b.c\nSubject: " + longSubject + "\n\n" + longBody, p));
  EXPECT_EQ(p.message.subject.size(), kMaxSubjectBytes);
  // Not an exact size, because dropping a split line end leaves the body one byte under the limit.
  EXPECT_LE(p.message.body.size(), kMaxBodyBytes);
  EXPECT_NE(p.message.body.back(), '\r');  // never half a line end

  std::string many = "From: a@b.c\nTo: ";
  for (int i = 0; i < 1500; ++i) many += (i ? ", r" : "r") + std::to_string(i) + "@x.org";
  many += "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=B\n\n";
  // 150 parts without a file name, of which AddAttachment keeps 100.
  for (int i = 0; i < 150; ++i) many += "--B\nContent-Type: application/x-a\n\nz\n";
  many += "--B--\n";
  ASSERT_TRUE(ParseMessage(many, p));
  EXPECT_EQ(p.message.recipients.size(), 1000u);
  EXPECT_EQ(p.attachments.size(), 100u);
}

// Covers the bytes 1 to 255, including the five that Windows-1252 leaves unassigned; those have to
// survive the trip as well.
TEST(TextForms, Windows1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
  // 0x80 is the euro sign, three bytes in UTF-8, and 0x9F is Y with diaeresis, two bytes.
  EXPECT_EQ(Windows1252ToUtf8("\x80\x9F"), "\xE2\x82\xAC\xC5\xB8");
  // Not valid UTF-8, or not in the code page: '?'.
  EXPECT_EQ(Utf8ToWindows1252("a\xC3(b\xE2\x82"), "a?(b??");
  // A valid character outside the code page gives one '?' for its three bytes, while the overlong
  // C0 80 gives one for each byte, three in all.
  EXPECT_EQ(Utf8ToWindows1252("\xE4\xB8\xAD\xC0\x80"), "???");
}

TEST(TextForms, FileNamesFromMailAreSafe) {
  // Both kinds of slash separate folders and only the last piece is kept. Leading dots, double
  // dots and control characters are taken out; when nothing remains the name becomes "attachment".
  const std::pair<const char*, const char*> cases[] = {
      {"../../x", "x"},
      {"..\\..\\win.ini", "win.ini"},
      {"a/../../b", "b"},
      {"....", "attachment"},
      {"", "attachment"},
      {".hidden", "hidden"},
      {"x..y", "xy"},
      {"tab\there", "tabhere"},
      {"report.pdf", "report.pdf"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanFileName(in), want) << in;
}

TEST(TextForms, LineEndsAndHeaders) {
  // The literal ends at its \0 when passed as a C string, so the e never reaches ToCrLf. The next
  // check gives a length to get a real NUL through, which is dropped.
  EXPECT_EQ(ToCrLf("a\nb\rc\r\nd\0e"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ToCrLf(std::string("a\0b", 3)), "ab");
  // A lone CR counts as a line end too, not only CR LF.
  EXPECT_EQ(ToLf("a\r\nb\rc\n"), "a\nb\nc\n");
  // A folded line end and a run of tabs each shrink to one space, and the ends are trimmed.
  EXPECT_EQ(UnfoldHeader("  one\r\n two\t\tthree \n"), "one two three");
}

}  // namespace
}  // namespace mailsys
