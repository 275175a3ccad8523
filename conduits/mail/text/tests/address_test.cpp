// The address helpers on the shapes mail systems and the handheld write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conduits/mail/text/mail_text.h"

namespace {

// Both extractors run on the same text, so a row also shows where they differ: the "SMTP:" prefix
// is cut from the address but stays in the name.
struct AddressCase {
  const char* text;
  const char* address;  // ExtractInternetAddress
  const char* name;     // ExtractDisplayName
};

// The last rows pin the quote rule. Two double quotes are a pair, so the name becomes empty while
// the address, which is not unquoted, keeps them; a single quote character is too short to be a
// pair and stays.
constexpr AddressCase kAddressForms[] = {
    {"Ann Lee <ann@example.com>", "ann@example.com", "Ann Lee"},
    {"ann@example.com (Ann Lee)", "ann@example.com", "Ann Lee"},
    {"ann@example.com", "ann@example.com", "ann@example.com"},
    {"  ann@example.com  ", "ann@example.com", "ann@example.com"},
    {"\"Ann Lee\" <ann@example.com>", "ann@example.com", "Ann Lee"},
    {"\"Lee, Ann\" <ann@example.com>", "ann@example.com", "Lee, Ann"},
    {"'Ann Lee' <ann@example.com>", "ann@example.com", "Ann Lee"},
    {"<ann@example.com>", "ann@example.com", "ann@example.com"},
    {"<ann@example.com", "ann@example.com", "ann@example.com"},
    {"SMTP:ann@example.com", "ann@example.com", "SMTP:ann@example.com"},
    {"smtp:Ann Lee <ann@example.com>", "ann@example.com", "smtp:Ann Lee"},
    {"ann@example.com at INTERNET", "ann@example.com", "ann@example.com at INTERNET"},
    {"Ann at Home <ann@example.com>", "ann@example.com", "Ann at Home"},
    // Angle brackets come first, wherever they stand.
    {"ann@example.com (Ann <ann@home.example>)", "ann@home.example", "ann@example.com (Ann"},
    {"=?ISO-8859-1?Q?Andr=E9?= <andre@example.com>", "andre@example.com",
     "=?ISO-8859-1?Q?Andr=E9?="},
    {"\"=?UTF-8?B?QW5uIExlZQ==?=\" <ann@example.com>", "ann@example.com",
     "=?UTF-8?B?QW5uIExlZQ==?="},
    // Without "@" the text is only trimmed, and a name in parentheses is taken.
    {"  Ann Lee  ", "Ann Lee", "Ann Lee"},
    {"ALEE (Ann Lee)", "ALEE (Ann Lee)", "Ann Lee"},
    {"", "", ""},
    {"\"\"", "\"\"", ""},
    {"'", "'", "'"},
};

TEST(MailAddress, AddressAndNameOfEachForm) {
  for (const AddressCase& c : kAddressForms) {
    // Names the row in a failure message, as EXPECT_EQ carries on to the next row after a
    // mismatch.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtractInternetAddress(c.text), c.address);
    EXPECT_EQ(ExtractDisplayName(c.text), c.name);
  }
}

TEST(MailAddress, NormalizeAndAtSign) {
  // Cutting at '(' leaves blanks on both sides of the address, so this needs the trim after the
  // cut.
  EXPECT_EQ(NormalizeAddress("  Ann.Lee@Example.COM (Ann Lee) "), "ann.lee@example.com");
  EXPECT_EQ(NormalizeAddress("\tBOB@X.ORG\r\n"), "bob@x.org");
  // A high letter must fold too, 0xC9 to 0xE9. The hex escape ends at 'l'; a following letter from
  // a to f would be read as part of it.
  EXPECT_EQ(NormalizeAddress("\xC9lise@example.com"), "\xE9lise@example.com");
  EXPECT_TRUE(HasAtSign("a@b"));
  // The gateway word does not stand in for the character.
  EXPECT_FALSE(HasAtSign("a at b"));
}

// Splitting a whole list: every recipient in turn, then the empty end.
struct ListCase {
  const char* list;
  // Left empty for a list that holds separators and blanks only.
  std::vector<std::string> items;
};

TEST(MailAddress, SplitFirstAddressWalksAList) {
  const ListCase cases[] = {
      {", ann@example.com;bob@example.com", {"ann@example.com", "bob@example.com"}},
      {"ann@example.com\r\nbob@example.com\r\n", {"ann@example.com", "bob@example.com"}},
      {",;\r\n , ", {}},
      {"", {}},
      {"ann@example.com", {"ann@example.com"}},
      // A name holding a separator is one recipient, in quotes, parentheses
      // or angle brackets; the bytes of the item stay as written.
      {"\"Lee, Ann\" <ann@example.com>, bob@example.com",
       {"\"Lee, Ann\" <ann@example.com>", "bob@example.com"}},
      {"ann@example.com (Lee, Ann); bob@example.com",
       {"ann@example.com (Lee, Ann)", "bob@example.com"}},
      {"<ann,lee@example.com>;bob@example.com", {"<ann,lee@example.com>", "bob@example.com"}},
      {"\"Lee \\\"A, B\\\" Ann\" <ann@example.com>,bob@example.com",
       {"\"Lee \\\"A, B\\\" Ann\" <ann@example.com>", "bob@example.com"}},
      {"a@example.com (x (y, z) w), b@example.com",
       {"a@example.com (x (y, z) w)", "b@example.com"}},
      // Left open, a quote or bracket does not swallow the rest.
      {"\"Lee, Ann <ann@example.com>, bob@example.com",
       {"\"Lee", "Ann <ann@example.com>", "bob@example.com"}},
      {"ann@example.com (Ann, bob@example.com", {"ann@example.com (Ann", "bob@example.com"}},
      // A blank between two separators does not end the list.
      {"ann@example.com, ,bob@example.com", {"ann@example.com", "bob@example.com"}},
      {" ;ann@example.com", {"ann@example.com"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.list);
    std::string list = c.list;
    std::vector<std::string> items;
    // Bounds the walk, so a split that fails to shorten the list fails the test instead of hanging
    // it. The longest row needs four calls, three recipients and the empty end; a row of more than
    // ten recipients needs a higher bound.
    for (int guard = 0; guard < 10; ++guard) {
      std::string item = SplitFirstAddress(list);
      if (item.empty()) break;
      items.push_back(item);
    }
    EXPECT_EQ(items, c.items);
    // The call that returns the empty item must also use up trailing separators, as in ",;\r\n ,
    // ".
    EXPECT_EQ(list, "");
  }
}

TEST(MailAddress, SplitFirstAddressLeavesTheRestOfTheList) {
  // Two things go with the first item: the separator in front of it and the ';' behind it, so the
  // rest starts directly at the next address.
  std::string list = ", ann@example.com;bob@example.com";
  EXPECT_EQ(SplitFirstAddress(list), "ann@example.com");
  EXPECT_EQ(list, "bob@example.com");
}

TEST(MailAddress, FormatAddress) {
  EXPECT_EQ(FormatAddress("ann@example.com", "Ann Lee"), "ann@example.com (Ann Lee)");
  // A name that differs from the address only in case adds nothing and is left out.
  EXPECT_EQ(FormatAddress("ann@example.com", "ANN@EXAMPLE.COM"), "ann@example.com");
  EXPECT_EQ(FormatAddress("ann@example.com", ""), "ann@example.com");
  // The comma is written without quotes; the parentheses are what keep SplitFirstAddress from
  // splitting there.
  EXPECT_EQ(FormatAddress("ann@example.com", "Lee, Ann"), "ann@example.com (Lee, Ann)");
  // The comparison has to fold 0xC9 and 0xE9 together, or the address would be repeated as its own
  // name.
  EXPECT_EQ(FormatAddress("\xE9lise@example.com", "\xC9LISE@EXAMPLE.COM"), "\xE9lise@example.com");
}

TEST(MailAddress, ContainsNoCase) {
  EXPECT_TRUE(ContainsNoCase("Re: Quarterly REPORT", "report"));
  // Both sides are folded: the text becomes E9 't' E9, which starts with the part E9 't'.
  EXPECT_TRUE(ContainsNoCase("\xC9T\xC9", "\xE9t"));
  EXPECT_TRUE(ContainsNoCase("anything", ""));
  EXPECT_FALSE(ContainsNoCase("repor", "report"));
}

struct NativeCase {
  const char* native;
  // Empty when the notation carries no display name.
  const char* name;
};

TEST(MailAddress, DecodeNativeAddress) {
  // Expected names are in lower case because the decoder folds the text first. The "EX:" form
  // keeps what follows the last slash, so "cn=alee" stays whole, while "X500:" reads the value of
  // the last "cn=" and gives "alee". "SMTP:" with a bare address has no '<' to end a name, and
  // "ann at home" has no '@' before " at ", so both give nothing.
  const NativeCase cases[] = {
      {"EX:/O=VORN/OU=SITE/CN=RECIPIENTS/CN=ALEE", "cn=alee"},
      {"ex:vorn/site/ALee", "alee"},
      {"ms:vornnet/po1/alee", "alee"},
      {"EX:no slash", ""},
      {"SMTP:Ann Lee <ann@example.com>", "ann lee"},
      {"SMTP:ann@example.com", ""},
      {"MHS:Ann@Workgroup", "ann"},
      {"mhs:ann", "ann"},
      {"X400:c=US;a= ;p=Vorn;o=Site;s=Lee;g=Ann;", "ann lee"},
      {"x400:c=us;s=lee;", "lee"},
      {"x400:c=us;", ""},
      {"X500:/o=Vorn/ou=Site/cn=Recipients/cn=ALee", "alee"},
      {"x500:/o=vorn", ""},
      {"Ann Lee <ann@example.com> at INTERNET", "ann lee"},
      {"ann at home", ""},
      {"  ", ""},
      {"", ""},
  };
  for (const NativeCase& c : cases) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(DecodeNativeAddress(c.native), c.name);
  }
}

}  // namespace
