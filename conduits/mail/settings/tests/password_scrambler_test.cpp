// The stored form of the mail password, against values worked out by hand
// from the generator, our seed and our position table.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "conduits/mail/settings/password_scrambler.h"

namespace {

constexpr const char* kSecretStored =
    "#72#109#141#87#154#32#235#9#48#133#249#226#194#134#16#14#59#179#198#211#108#237#112#160#106"
    "#117#47#55#186#117#94#42";
// "Ann\xE9 p\xE4ss": bytes above 127 are kept as they are.
constexpr const char* kAccentedStored =
    "#3#109#141#87#147#32#235#9#204#133#249#123#194#134#125#14#59#129#198#211#108#237#108#160#106"
    "#117#47#55#186#122#94#91";

TEST(PasswordScrambler, TheTablesArePermutationAndSeedOfOurOwn) {
  std::array<uint8_t, kScrambledBytes> sorted = kScramblerPositions;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i);
}

TEST(PasswordScrambler, GoldenStoredForms) {
  EXPECT_EQ(ScrambleMailPassword("secret"), kSecretStored);
  EXPECT_EQ(UnscrambleMailPassword(kSecretStored), "secret");
  EXPECT_EQ(ScrambleMailPassword("Ann\xE9 p\xE4ss"), kAccentedStored);
  EXPECT_EQ(UnscrambleMailPassword(kAccentedStored), "Ann\xE9 p\xE4ss");
}

TEST(PasswordScrambler, RoundTripsUpTo32Characters) {
  const std::string passwords[] = {
      "a", "secret", std::string(31, 'z'), std::string(32, '#'), "with blanks  ", "\xFF\x80\x01",
  };
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    const std::string stored = ScrambleMailPassword(password);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '#'), 32);
    EXPECT_EQ(UnscrambleMailPassword(stored), password);
  }
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  EXPECT_EQ(UnscrambleMailPassword(ScrambleMailPassword(forty)), forty.substr(0, 32));
  EXPECT_EQ(ScrambleMailPassword(forty), ScrambleMailPassword(forty.substr(0, 32)));
}

TEST(PasswordScrambler, OtherStoredForms) {
  struct Case {
    std::string stored;
    std::string password;
  };
  std::string extraGroups = std::string(kSecretStored) + "#1#2#3";
  const Case cases[] = {
      {"", ""},
      {"secret", ""},
      {" #72", ""},
      {extraGroups, "secret"},
      // Group values are taken as 8 bits; a group without digits is 0.
      {"#328#365#397#343#410#288#491#265#304#389#505#482#450#390#272#270#315#435#454#467#364#493"
       "#368#416#362#373#303#311#442#373#350#298",
       "secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(UnscrambleMailPassword(c.stored), c.password);
  }
  EXPECT_EQ(ScrambleMailPassword(""), "");
  // Missing groups count as 0 and numbers too large for 32 bits are held at
  // the limit: never more than 32 bytes, never a read past the text.
  for (const char* stored : {"#72", "#99999999999999999999#-99999999999999999999#abc#"}) {
    EXPECT_LE(UnscrambleMailPassword(stored).size(), kScrambledBytes) << stored;
  }
}

}  // namespace
