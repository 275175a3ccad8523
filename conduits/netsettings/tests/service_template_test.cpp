// Service templates: the words of a line, every setting and script command,
// every message, and the record packed from a template against bytes laid
// out by hand; stored records taken back, and the ones that lie refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "conduits/netsettings/conduit_log.h"
#include "conduits/netsettings/netsettings_texts.h"
#include "conduits/netsettings/service_template.h"
#include "conduits/netsettings/tests/netsettings_test_support.h"
#include "tests/support/temp_home.h"

namespace {

using netsettest::Bytes;
using netsettest::CapturedLog;
using netsettest::RecordBuilder;

// A template parsed from text, its messages captured.
struct Parsed {
  // Parsing happens in the constructor, so a test can check the fields and the captured messages
  // as soon as a Parsed is declared.
  explicit Parsed(const std::string& text)
      : log(nullptr, netset_text::kHeading, netset_text::kClosing) {
    log.SetDetail(true);
    log.SetCurrentItem("t.svt");
    service.ParseTemplateText(text);
  }
  CapturedLog captured;  // first: sees the log's opening line
  CConduitLog log;
  // Members are built in the order declared and destroyed in reverse: the log is ready before the
  // template takes its address and outlives the template.
  CServiceTemplate service{&log};
};

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// A semicolon or a quote counts only at the start of a word: "x;y" and a"b stay whole, while "
// ;comment" ends the line. A quoted word also ends the line, so "tail words" is dropped after "My
// ISP". A missing closing quote takes the rest of the line, and "" still gives a word, an empty
// one.
TEST(TemplateWords, SplitAsTheLanguageSays) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  std::string twentyTwo;
  std::vector<std::string> twenty;
  // Twenty-two words go in, but the expected list stops at w19: a line yields at most 20 words and
  // the surplus is dropped without an error.
  for (int i = 0; i < 22; ++i) {
    twentyTwo += "w" + std::to_string(i) + " ";
    if (i < 20) twenty.push_back("w" + std::to_string(i));
  }
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"set userID bob", {"set", "userID", "bob"}},
      {"\t set \t\tuserID   bob\t", {"set", "userID", "bob"}},
      {"; a comment", {}},
      {"waitfor x ;comment here", {"waitfor", "x"}},
      {"waitfor x;y z", {"waitfor", "x;y", "z"}},
      {"set serviceName \"My ISP\" tail words", {"set", "serviceName", "My ISP"}},
      {"transmit \"no closing quote", {"transmit", "no closing quote"}},
      {"transmit \"\"", {"transmit", ""}},
      {"transmit \";not a comment\"", {"transmit", ";not a comment"}},
      {"a\"b c", {"a\"b", "c"}},
      {twentyTwo, twenty},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const TemplateWord& w : SplitTemplateLine(c.line)) got.push_back(w.text);
    EXPECT_EQ(got, c.words) << "[" << c.line << "]";
  }
}

TEST(TemplateAddresses, FourDottedNumbersUpTo255) {
  struct Case {
    const char* text;
    int valid;
    uint32_t value;
  };
  const Case cases[] = {
      {"10.1.2.3", 1, 0x0A010203},
      {"0.0.0.0", 1, 0},
      {"255.255.255.255", 1, 0xFFFFFFFF},
      {" \t192.168.0.1", 1, 0xC0A80001},
      {"0001.2.3.4", 1, 0x01020304},
      {"10.0.0.300", 0, 0},
      {"10.0.0", 0, 0},
      {"10.0.0.1.5", 0, 0},
      {"10.0.0.1 ", 0, 0},
      {"10..0.1", 0, 0},
      {"", 0, 0},
      {"a.b.c.d", 0, 0},
      {"-1.0.0.0", 0, 0},
      {"99999999999999999999.0.0.0", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(ParseIPv4(c.text, &value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// The flag cases build on the default 0x03. A phone number of 00 or "" clears 0x01, dynamicIP
// false clears 0x02, cslip adds 0x04 and queryDNS adds 0x08, giving 0x0B. TRUE is matched in any
// case, but "yes" doesn't count as true.
TEST(TemplateSettings, EachKeyChangesItsField) {
  struct Case {
    std::string text;
    std::function<bool(const CServiceTemplate&)> holds;
  };
  // Returns a copy of the block. The case lambdas hold this helper by reference, which works
  // because it lives until the end of the test.
  const auto fixed = [](const CServiceTemplate& s) { return s.fixedBlock(); };
  // Close wait is given in minutes and kept in milliseconds: 5 becomes 5 * 60 * 1000 = 300000.
  // Leading digits are enough, so "2min" is 2 and "none" is 0. The inactivity timeout keeps its
  // low 16 bits: 70000 - 65536 = 4464. A lone carriage return ends the value but starts no new
  // line, so the password after it stays empty.
  const Case cases[] = {
      {"set serviceName Net", [](auto& s) { return s.serviceName() == "Net"; }},
      {"SET SERVICENAME Net", [](auto& s) { return s.serviceName() == "Net"; }},
      {"set serviceName A\nset serviceName B", [](auto& s) { return s.serviceName() == "B"; }},
      {"set userID bob", [](auto& s) { return s.serviceString(1) == "bob"; }},
      {"set userID \"\"", [](auto& s) { return s.serviceString(1).empty(); }},
      {"set password pw", [](auto& s) { return s.serviceString(2) == "pw"; }},
      {"set phoneNumber 555", [](auto& s) { return s.phoneNumber() == "555"; }},
      {"set ipAddr 10.1.2.3", [&](auto& s) { return fixed(s).ipAddress == 0x0A010203u; }},
      {"set primaryDNS 1.2.3.4", [&](auto& s) { return fixed(s).primaryDns == 0x01020304u; }},
      {"set secondaryDNS 4.3.2.1", [&](auto& s) { return fixed(s).secondaryDns == 0x04030201u; }},
      {"set closewait 5", [&](auto& s) { return fixed(s).closeWaitMs == 300000u; }},
      {"set closewait 2min", [&](auto& s) { return fixed(s).closeWaitMs == 120000u; }},
      {"set closewait none", [&](auto& s) { return fixed(s).closeWaitMs == 0u; }},
      {"set inactivityTimeout 70000",
       [&](auto& s) { return fixed(s).inactivityTimeout == (70000 & 0xFFFF); }},
      {"set establishmentTimeout 45", [&](auto& s) { return fixed(s).establishmentTimeout == 45; }},
      {"set protocol slip",
       [&](auto& s) {
         return fixed(s).interfaceCode == kInterfaceSlip && s.recordFlags() == 0x03;
       }},
      {"set protocol cslip",
       [&](auto& s) {
         // slip and cslip share one interface code; flag 0x04 is what tells them apart, and
         // choosing PPP afterwards must clear it again.
         return fixed(s).interfaceCode == kInterfaceSlip && s.recordFlags() == 0x07;
       }},
      {"set protocol cslip\nset protocol PPP",
       [&](auto& s) { return fixed(s).interfaceCode == kInterfacePpp && s.recordFlags() == 0x03; }},
      {"set dynamicIP false", [](auto& s) { return s.recordFlags() == 0x01; }},
      {"set dynamicIP TRUE", [](auto& s) { return s.recordFlags() == 0x03; }},
      {"set queryDNS True", [](auto& s) { return s.recordFlags() == 0x0B; }},
      {"set queryDNS yes", [](auto& s) { return s.recordFlags() == 0x03; }},
      {"set phoneNumber 00", [](auto& s) { return s.recordFlags() == 0x02; }},
      {"set phoneNumber \"\"", [](auto& s) { return s.recordFlags() == 0x02; }},
      {"set phoneNumber 00\nset phoneNumber 9", [](auto& s) { return s.recordFlags() == 0x03; }},
      // Refused values leave the field as it was.
      {"set ipAddr 10.1.2.3\nset ipAddr 10.0.0.300",
       [&](auto& s) { return fixed(s).ipAddress == 0x0A010203u; }},
      {"set protocol cslip\nset protocol x25",
       [&](auto& s) {
         // Both parts are checked because a protocol sets two things; an unknown name must change
         // neither the code nor the flag.
         return fixed(s).interfaceCode == kInterfaceSlip && s.recordFlags() == 0x07;
       }},
      // Comments and blank lines change nothing.
      {"; set userID bob\n   \n\t\n", [](auto& s) { return s.serviceString(1).empty(); }},
      {"set userID bob\r\n", [](auto& s) { return s.serviceString(1) == "bob"; }},
      {"set userID bob\rset password pw\n",
       [](auto& s) { return s.serviceString(1) == "bob" && s.serviceString(2).empty(); }},
  };
  for (const Case& c : cases) {
    // A new template for each case, so a setting from one can't make the next one pass.
    Parsed p(c.text);
    EXPECT_TRUE(c.holds(p.service)) << c.text;
  }
}

TEST(TemplateSettings, Defaults) {
  // A template also works without a log, as the null here shows.
  CServiceTemplate service(nullptr);
  const ServiceFixedBlock& f = service.fixedBlock();
  EXPECT_EQ(f.interfaceCode, kInterfacePpp);
  EXPECT_EQ(service.recordFlags(), 0x03);
  EXPECT_EQ(f.closeWaitMs, 60000u);
  EXPECT_EQ(f.stringCount, 8);
  // Joined with OR, the three addresses give 0 only if each one is 0.
  EXPECT_EQ(f.ipAddress | f.primaryDns | f.secondaryDns, 0u);
  EXPECT_EQ(f.inactivityTimeout | f.establishmentTimeout, 0);
  EXPECT_TRUE(service.serviceName().empty());
  // Nothing has been packed or stored yet, so the size and the record id are both 0.
  EXPECT_EQ(service.packedSize(), 0u);
  EXPECT_EQ(service.recordId(), 0u);
}

// The command word is matched in any case and becomes a short code, a blank and its argument. The
// blank stays when there is no argument, as in "g " for getip. Words beyond those the command
// takes are dropped without a message.
TEST(TemplateScript, EachCommandAddsItsEntry) {
  struct Case {
    const char* line;
    std::string entry;  // without its NUL
  };
  const Case cases[] = {
      {"waitfor ogin:", "w ogin:"},
      {"WaitFor ogin: ignored words", "w ogin:"},
      {"transmit \"^M\"", "s ^M"},
      {"getip", "g "},
      {"delay 3", "d 3"},
      {"prompt", "a "},
      {"waitforprompt login:", "sf WFP login:"},
      {"waitforprompt", "sf WFP "},
      {"plugin mod:cmd:text", "sp mod:cmd:text"},
  };
  for (const Case& c : cases) {
    Parsed p(c.line);
    // Two NULs follow the entry: one ends the entry, the other ends the script.
    EXPECT_EQ(p.service.script(), c.entry + std::string(2, '\0')) << c.line;
    EXPECT_TRUE(p.captured.Messages().empty()) << c.line;
  }
  Parsed two("getip\nwaitfor x\n");
  // The length is given because the text holds NULs and would otherwise be cut after "g ". The 8
  // bytes are three for the first entry, four for the second and one for the script's end.
  EXPECT_EQ(two.service.script(), std::string("g \0w x\0\0", 8));
}

TEST(TemplateScript, The52ndLineIsRefused) {
  std::string text;
  // The lines run from "delay 0" to "delay 51", so the 52nd is the one the message quotes.
  for (int i = 0; i < 52; ++i) text += "delay " + std::to_string(i) + "\n";
  Parsed p(text);
  EXPECT_EQ(p.service.scriptEntries(), 51u);
  EXPECT_EQ(p.captured.Messages(),
            std::vector<std::string>{"Too many login script lines (ignored): delay 51"});
  // The double NUL straight after "d 50" shows that it is the last entry: the refused line left
  // nothing behind in the script.
  EXPECT_NE(p.service.script().find(std::string("d 50\0\0", 6)), std::string::npos);
}

// Every message, with the line it quotes; a password never shows.
TEST(TemplateMessages, EachProblemQuotesItsLine) {
  struct Case {
    std::string text;
    std::vector<std::string> messages;
  };
  // "waitfor " is 8 characters, and 8 + 245 = 253, so the first piece ends exactly after the last
  // x and the 15 y's become the next line.
  const std::string longWait = "waitfor " + Repeat('x', 245) + Repeat('y', 15);
  // "set password " is 13 characters, and 13 + 240 = 253, so SECRETTAIL starts the second piece.
  // That piece holds no password word of its own, yet it must be masked because it continues a
  // password line.
  const std::string longPassword = "set password " + Repeat('p', 240) + "SECRETTAIL";
  // Messages quote the line as it was written, with its tabs, blanks and comment, not the words
  // split from it. "set ;userID bob" therefore has too few arguments but is still shown in full.
  const Case cases[] = {
      {"set", {"Not enough arguments for set command (ignored): set"}},
      {"set userID", {"Not enough arguments for set command (ignored): set userID"}},
      {"set ;userID bob", {"Not enough arguments for set command (ignored): set ;userID bob"}},
      {"set password", {"Not enough arguments for set command (ignored): set password"}},
      {"set bogus 1", {"Unknown or unsupported set command (ignored): set bogus 1"}},
      {"set protocol x25", {"Unknown protocol in set command (ignored): set protocol x25"}},
      {"set ipAddr 10.0.0.300",
       {"Badly formed IP address in set command (ignored): set ipAddr 10.0.0.300"}},
      {"set primaryDNS \"1.2.3.4 \"",
       {"Badly formed IP address in set command (ignored): set primaryDNS \"1.2.3.4 \""}},
      {"set secondaryDNS 1.2.3",
       {"Badly formed IP address in set command (ignored): set secondaryDNS 1.2.3"}},
      {"  frobnicate\tnow ", {"Unknown or unsupported command (ignored):   frobnicate\tnow "}},
      {"set userID bob\nfrob\nset x y\n",
       {"Unknown or unsupported command (ignored): frob",
        "Unknown or unsupported set command (ignored): set x y"}},
      // A line longer than 253 characters goes on as a line of its own.
      {longWait + "\n", {"Unknown or unsupported command (ignored): " + Repeat('y', 15)}},
      {longPassword + "\n", {"Unknown or unsupported command (ignored): ********"}},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.captured.Messages(), c.messages) << c.text;
    // Searches the whole log text, not just the collected messages, so that a secret in any other
    // log line is caught too.
    EXPECT_EQ(p.captured.Text().find("SECRET"), std::string::npos) << p.captured.Text();
  }
  // The first piece of a long line is still carried out: the wait keeps its 245 x's and the
  // password its 240 p's. Neither text ends in a newline here, so a last line without one is read
  // as well.
  Parsed wait(longWait);
  EXPECT_EQ(wait.service.script(), "w " + Repeat('x', 245) + std::string(2, '\0'));
  Parsed password(longPassword);
  EXPECT_EQ(password.service.serviceString(2), Repeat('p', 240));
}

// A password line that draws a message shows its key, never its value.
TEST(TemplateMessages, APasswordValueIsMasked) {
  CapturedLog captured;
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  log.SetDetail(true);
  log.SetCurrentItem("t.svt");
  CServiceTemplate service(&log);
  const std::string line = "set Password hunter2 more";
  const std::vector<TemplateWord> words = SplitTemplateLine(line);
  // Handing a set line straight to the script commands makes it an unknown command, which forces a
  // message about a password line. The mask replaces everything after the key, "hunter2 more"
  // included, and its eight stars don't give away the length.
  service.AddScriptCommand(words.size(), words, line);
  // The value must stay hidden when the command is misspelled or left out. With no value after the
  // key there is nothing to mask, so "set password" is shown as it is.
  for (const std::string typo : {"sett password hunter2", "password hunter2", "set password"}) {
    const std::vector<TemplateWord> w = SplitTemplateLine(typo);
    service.AddScriptCommand(w.size(), w, typo);
  }
  EXPECT_EQ(captured.Messages(),
            (std::vector<std::string>{
                "Unknown or unsupported command (ignored): set Password ********",
                "Unknown or unsupported command (ignored): sett password ********",
                "Unknown or unsupported command (ignored): password ********",
                "Unknown or unsupported command (ignored): set password",
            }));
}

// Golden records, laid out field by field.
TEST(ServiceRecord, PacksAsTheRecordTablesSay) {
  // Numbers are stored high byte first. The fixed block takes 26 bytes: interface code 4, three
  // addresses 12, close wait 4, two timeouts 4, string count 1 and flags 1. Eight strings and the
  // script complete part A, padded to an even length; part B has two flag bytes and four strings,
  // the phone number first.
  struct Case {
    const char* fileName;
    std::string text;
    Bytes record;
  };
  // The close wait bytes 00 00 EA 60 are 60000 and 00 04 93 E0 are 300000. In the last case 70000
  // is cut to 0x1170, "12abc" gives 0x000C, and the flags are 0x04 for cslip plus 0x08 for
  // queryDNS, with the phone and dynamic IP bits cleared.
  const Case cases[] = {
      {"A", "",
       RecordBuilder()
           .Raw({'p', 'p', 'p', '_'})
           .Zeros(12)
           .Raw({0x00, 0x00, 0xEA, 0x60, 0, 0, 0, 0, 0x08, 0x03})
           .Text("A")
           .Zeros(7)  // user, password, five empty strings
           .Zeros(1)  // no script
           .Zeros(2)  // part B flags
           .Zeros(4)  // four empty part-B strings
           .Done()},
      {"MyISP.txt",
       "set userID bob\nset password pw\nset phoneNumber 555-1234\nset closewait 5\n"
       "set ipAddr 10.1.2.3\nwaitforprompt login:\ngetip\n",
       RecordBuilder()
           .Raw({'p', 'p', 'p', '_', 0x0A, 0x01, 0x02, 0x03})
           .Zeros(8)
           .Raw({0x00, 0x04, 0x93, 0xE0, 0, 0, 0, 0, 0x08, 0x03})
           .Text("MyISP")
           .Text("bob")
           .Text("pw")
           .Zeros(5)
           .Text("sf WFP login:")
           .Text("g ")
           .Zeros(1)  // the script's end; part A is 62 bytes, even
           .Zeros(2)
           .Text("555-1234")
           .Zeros(3)
           .Done()},
      {"odd.svt",
       "set serviceName Odds\nset protocol cslip\nset queryDNS TRUE\nset dynamicIP no\n"
       "set primaryDNS 1.2.3.4\nset secondaryDNS 255.255.255.255\nset inactivityTimeout 70000\n"
       "set establishmentTimeout 12abc\nset phoneNumber 00\n",
       RecordBuilder()
           .Raw({'s', 'l', 'i', 'p', 0, 0, 0, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF})
           .Raw({0x00, 0x00, 0xEA, 0x60, 0x11, 0x70, 0x00, 0x0C, 0x08, 0x0C})
           .Text("Odds")
           .Zeros(7)
           .Zeros(1)
           .Zeros(1)  // pad: part A would be 39 bytes
           .Zeros(2)
           .Text("00")
           .Zeros(3)
           .Done()},
  };
  testsupport::TempHome home;
  for (const Case& c : cases) {
    // The stream is a temporary, so the file is written out and closed before it is parsed. An
    // empty text gets a newline, since an empty file would be refused and the default record could
    // not be tested.
    std::ofstream(home.path() + "/" + c.fileName, std::ios::binary)
        << c.text << (c.text.empty() ? "\n" : "");
    CServiceTemplate service(nullptr);
    ASSERT_EQ(service.ParseTemplateFile(home.path() + "/", c.fileName), 1) << c.fileName;
    ASSERT_EQ(service.PackServiceRecord(), 1);
    EXPECT_EQ(service.packedRecord(), c.record) << c.fileName;
    EXPECT_EQ(service.packedSize(), c.record.size()) << c.fileName;
  }
}

// The block says eight strings but only two follow, and the record is still accepted: unpacking
// reads the name and doesn't require the rest to be there.
TEST(ServiceRecord, TheFixedBlockAndNameComeBackFromAStoredRecord) {
  const Bytes stored =
      RecordBuilder()
          .Raw({'s', 'l', 'i', 'p', 0x0A, 0x01, 0x02, 0x03, 1, 2, 3, 4, 5, 6, 7, 8})
          .Raw({0x00, 0x04, 0x93, 0xE0, 0x12, 0x34, 0x56, 0x78, 0x08, 0x0D})
          .Text("Home")
          .Text("ignored")
          .Done();
  CServiceTemplate service(nullptr);
  service.SetStoredRecord(0x1234, stored.data(), stored.size());
  ASSERT_EQ(service.UnpackServiceRecord(), 1);
  const ServiceFixedBlock& f = service.fixedBlock();
  EXPECT_EQ(f.interfaceCode, kInterfaceSlip);
  EXPECT_EQ(f.ipAddress, 0x0A010203u);
  EXPECT_EQ(f.primaryDns, 0x01020304u);
  EXPECT_EQ(f.secondaryDns, 0x05060708u);
  EXPECT_EQ(f.closeWaitMs, 300000u);
  EXPECT_EQ(f.inactivityTimeout, 0x1234);
  EXPECT_EQ(f.establishmentTimeout, 0x5678);
  EXPECT_EQ(service.recordFlags(), 0x0D);
  // The eight bits are held in reverse order: 0x0D is 00001101, which reads 10110000, or 0xB0,
  // backwards. recordFlags() gives the order used in the record.
  EXPECT_EQ(f.flags, 0xB0);  // held mirrored
  EXPECT_EQ(service.serviceName(), "Home");
  EXPECT_EQ(service.recordId(), 0x1234u);
}

TEST(ServiceRecord, AStoredRecordThatLiesIsRefused) {
  // 26 bytes of fixed block with the string count at offset 24, then a name of 4 characters and
  // its NUL. The interface code is all zeros and the record still passes, so unpacking doesn't
  // check that code.
  const Bytes good = RecordBuilder().Zeros(24).Raw({8, 3}).Text("Name").Done();
  struct Case {
    const char* what;
    Bytes record;
    int result;
  };
  Bytes noEnd = good;
  // Takes off the NUL that ends the name; the reader must stop at the record's size and refuse
  // rather than read on.
  noEnd.pop_back();
  Bytes nine = good;
  nine[24] = 9;
  Bytes zero = good;
  zero[24] = 0;
  // The two sizes around the limit are 25 bytes, one short of the fixed block, and 26, which is
  // long enough but has no name after it.
  const Case cases[] = {
      {"whole", good, 1},
      {"string count 0 means five", zero, 1},
      {"shorter than the fixed block", Bytes(25, 0), 0},
      {"empty", Bytes{}, 0},
      {"fixed block only", Bytes(26, 0), 0},
      {"name without its end", noEnd, 0},
      {"more strings than it can hold", nine, 0},
  };
  for (const Case& c : cases) {
    CServiceTemplate service(nullptr);
    service.SetStoredRecord(1, c.record.data(), c.record.size());
    EXPECT_EQ(service.UnpackServiceRecord(), c.result) << c.what;
    if (c.result == 0) {
      // A refused record must not leave a name behind, or the template could be matched by
      // IsSameService().
      EXPECT_TRUE(service.serviceName().empty()) << c.what;
    }
  }
}

TEST(ServiceRecord, NamesMatchIgnoringCaseAndOnlyWhenBothAreSet) {
  Parsed a("set serviceName MyISP"), b("set serviceName myisp"), c("set serviceName Other");
  // Two templates without a name must not match, although their names are equal as strings.
  CServiceTemplate none(nullptr), none2(nullptr);
  EXPECT_TRUE(a.service.IsSameService(b.service));
  EXPECT_FALSE(a.service.IsSameService(c.service));
  EXPECT_FALSE(none.IsSameService(none2));
  EXPECT_FALSE(a.service.IsSameService(none));
}

// Files: the name gives the default service name; what cannot be read is a
// message with the path and a result of 0.
class TemplateFile : public ::testing::Test {
 protected:
  int Parse(const std::string& name) {
    log.SetDetail(true);
    return service.ParseTemplateFile(folder, name);
  }
  // The stream closes at the end of the statement, so the text is on disk before Parse() opens the
  // file.
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(folder + name, std::ios::binary) << text;
  }
  testsupport::TempHome home;
  // Relies on home being declared above it. The closing slash is needed because folder and file
  // name are joined as they are, here and in the expected messages.
  std::string folder = home.path() + "/";
  CapturedLog captured;
  CConduitLog log{nullptr, netset_text::kHeading, netset_text::kClosing};
  CServiceTemplate service{&log};
};

TEST_F(TemplateFile, TheServiceNameIsTheFileNameUpToItsFirstDot) {
  struct Case {
    const char* file;
    const char* name;
  };
  for (const Case& c : {Case{"MyISP.txt", "MyISP"}, Case{"a.b.c", "a"}, Case{"plain", "plain"},
                        Case{".hidden", ""}}) {
    Put(c.file, "getip\n");
    // Each name gets a template of its own; the fixture's one is not used here. For ".hidden" the
    // first dot is the first character, so the service name is empty and the file still parses.
    CServiceTemplate t(nullptr);
    EXPECT_EQ(t.ParseTemplateFile(folder, c.file), 1) << c.file;
    EXPECT_EQ(t.serviceName(), c.name) << c.file;
    EXPECT_EQ(t.fileName(), c.file);
    EXPECT_EQ(t.folder(), folder);
  }
}

TEST_F(TemplateFile, AMissingFileCannotBeOpened) {
  EXPECT_EQ(Parse("gone.svt"), 0);
  EXPECT_EQ(captured.Messages(),
            std::vector<std::string>{"Can't open file " + folder + "gone.svt"});
}

TEST_F(TemplateFile, AnEmptyFileIsEmpty) {
  Put("empty.svt", "");
  EXPECT_EQ(Parse("empty.svt"), 0);
  EXPECT_EQ(captured.Messages(), std::vector<std::string>{"File is empty " + folder + "empty.svt"});
}

TEST_F(TemplateFile, ALinkIsNotFollowed) {
  Put("real.txt", "set userID bob\n");
  // The target exists and is readable, so the refusal can only come from the link itself; it gives
  // the same message as a missing file.
  std::filesystem::create_symlink(folder + "real.txt", folder + "link.svt");
  EXPECT_EQ(Parse("link.svt"), 0);
  EXPECT_EQ(captured.Messages(),
            std::vector<std::string>{"Can't open file " + folder + "link.svt"});
}

TEST_F(TemplateFile, AReadFailureIsAnInternalException) {
  // A directory can be opened but not read, which gets past the open check and makes the read
  // fail.
  std::filesystem::create_directory(folder + "dir.svt");
  EXPECT_EQ(Parse("dir.svt"), 0);
  ASSERT_EQ(captured.Messages().size(), 1u);
  // Only the start of the message is compared; the text after it describes the failure and is left
  // open.
  EXPECT_EQ(captured.Messages()[0].rfind("An internal exception occurred: ", 0), 0u)
      << captured.Messages()[0];
}

TEST_F(TemplateFile, APipeDoesNotBlock) {
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a blocking
  // open would hang the test. Unlike an empty regular file, a pipe with nothing in it counts as
  // parsed.
  ASSERT_EQ(mkfifo((folder + "pipe.svt").c_str(), 0600), 0);
  EXPECT_EQ(Parse("pipe.svt"), 1);  // nothing to read: no lines
  EXPECT_TRUE(captured.Messages().empty());
}

}  // namespace
