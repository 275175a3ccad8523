// The handheld's password encoding against bytes worked out by hand. The
// expected bytes come from this independent rebuild of the encoding:
//
//   T32 = [(i * 37 + 0x5D) & 0xFF for i in range(32)]
//   T64 = [((i * 113 + 0x2B) ^ 0x96) & 0xFF for i in range(64)]
//   def rotl(v, r): return ((v << r) | (v >> (8 - r))) & 0xFF if r else v
//   def enc(text):
//       b = list(text.encode()); n = len(b)
//       if n <= 4:
//           b += [0] * (32 - n); s = (n * 7 + b[0]) % 32
//           return [b[i] ^ T32[(s + i) % 32] for i in range(32)]
//       f = n
//       while f < 32:
//           c = min(n, 32 - f)
//           for j in range(c): b.append((b[j] + f * 3) & 0xFF)
//           f += c
//       for s in (0, 13, 22, 7):
//           t = (b[s] + 2 * b[(s + 1) % 32]) % 64
//           r = (b[(s + 2) % 32] ^ b[(s + 3) % 32]) % 8
//           for i in range(32): b[(s + i) % 32] ^= rotl(T64[(t + i) % 64], r)
//       return b
//
// By hand for "Ab1": start (3 * 7 + 0x41) % 32 = 22, T32[22] = 0x8B, and
// 0x41 ^ 0x8B = 0xCA; the zero at index 3 meets T32[25] = 0xFA.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "manager/identity/password.h"
#include "tests/handheld/user/handheld_password.h"

namespace {

using Encoded = std::array<uint8_t, kEncodedPasswordBytes>;

Encoded Encode(const std::string& text, uint8_t fill = 0) {
  Encoded buffer;
  buffer.fill(fill);
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  EncodePassword(buffer.data());
  return buffer;
}

struct Golden {
  const char* text;
  Encoded bytes;
};

const Golden kGolden[] = {
    {"",  // no text: the short table from position 0
     {0x5D, 0x82, 0xA7, 0xCC, 0xF1, 0x16, 0x3B, 0x60, 0x85, 0xAA, 0xCF,
      0xF4, 0x19, 0x3E, 0x63, 0x88, 0xAD, 0xD2, 0xF7, 0x1C, 0x41, 0x66,
      0x8B, 0xB0, 0xD5, 0xFA, 0x1F, 0x44, 0x69, 0x8E, 0xB3, 0xD8}},
    {"Ab1", {0xCA, 0xD2, 0xE4, 0xFA, 0x1F, 0x44, 0x69, 0x8E, 0xB3, 0xD8, 0x5D,
             0x82, 0xA7, 0xCC, 0xF1, 0x16, 0x3B, 0x60, 0x85, 0xAA, 0xCF, 0xF4,
             0x19, 0x3E, 0x63, 0x88, 0xAD, 0xD2, 0xF7, 0x1C, 0x41, 0x66}},
    {"abcd",  // four characters: still the short form
     {0xEF, 0xD1, 0xBB, 0x39, 0x82, 0xA7, 0xCC, 0xF1, 0x16, 0x3B, 0x60,
      0x85, 0xAA, 0xCF, 0xF4, 0x19, 0x3E, 0x63, 0x88, 0xAD, 0xD2, 0xF7,
      0x1C, 0x41, 0x66, 0x8B, 0xB0, 0xD5, 0xFA, 0x1F, 0x44, 0x69}},
    {"abcde",  // five: stretched and mixed
     {0x5D, 0x2D, 0xE0, 0x93, 0x8C, 0xF0, 0x3D, 0x1E, 0xE5, 0x91, 0x76,
      0xFD, 0x02, 0x84, 0x71, 0x3C, 0xB7, 0xA3, 0x36, 0x69, 0xB0, 0xE2,
      0xF7, 0xB0, 0x43, 0x25, 0x90, 0xCF, 0xF8, 0x9A, 0x1D, 0x62}},
    {"tandry7", {0x89, 0xC6, 0xA5, 0x5C, 0xC1, 0x92, 0x71, 0x2D, 0x57, 0xF9, 0xE9,
                 0xC8, 0x74, 0xFE, 0x97, 0xA7, 0xA5, 0x67, 0x9C, 0xE3, 0x11, 0x17,
                 0x27, 0x4C, 0x42, 0x85, 0xD5, 0x5F, 0xE9, 0x4A, 0x12, 0x4A}},
    {"abcdefghijklmnopqrstuvwxyz01234",  // 31: one stretched byte
     {0x5C, 0xD6, 0x9B, 0x44, 0xEA, 0x2C, 0x63, 0xE6, 0xFB, 0x6F, 0x30,
      0xD1, 0x50, 0x8E, 0xD1, 0x5C, 0x49, 0xA1, 0xB6, 0x7F, 0xF9, 0x19,
      0x6E, 0x95, 0xE6, 0x18, 0x56, 0x87, 0x32, 0xCC, 0xEF, 0x99}},
};

TEST(PasswordEncoding, GivesTheBytesWorkedOutByHand) {
  for (const Golden& g : kGolden) EXPECT_EQ(Encode(g.text), g.bytes) << '"' << g.text << '"';
}

TEST(PasswordEncoding, FourCharactersTakeTheShortFormAndFiveTheStretchedOne) {
  // The short form is the text, zero-filled, under the table: what lies past
  // the text shows the table itself. The stretched form has no such run.
  const Encoded four = Encode("abcd");
  const Encoded empty = Encode("");
  // "abcd" starts the table at (4 * 7 + 0x61) % 32 = 29, so its byte 4 is
  // table byte 1, the empty text's byte 1.
  EXPECT_TRUE(std::equal(four.begin() + 4, four.end(), empty.begin() + 1));
  const Encoded five = Encode("abcde");
  EXPECT_FALSE(std::equal(five.begin() + 5, five.begin() + 12, empty.begin()));
  EXPECT_NE(four, five);
}

TEST(PasswordEncoding, WhatLiesPastTheTextDoesNotCount) {
  for (const char* text : {"", "ab", "abcd", "abcde", "tandry7"}) {
    EXPECT_EQ(Encode(text, 0xEE), Encode(text, 0)) << text;
  }
}

TEST(PasswordEncoding, MatchComparesTheTypedTextsEncodingWithAllStoredBytes) {
  const handheld::Bytes stored = handheld::HandheldPassword("tandry7");
  ASSERT_EQ(stored.size(), kEncodedPasswordBytes);
  EXPECT_TRUE(MatchPassword(stored.data(), "tandry7"));
  EXPECT_FALSE(MatchPassword(stored.data(), "tandry8"));
  EXPECT_FALSE(MatchPassword(stored.data(), "Tandry7"));
  EXPECT_FALSE(MatchPassword(stored.data(), "tandry"));
  EXPECT_FALSE(MatchPassword(stored.data(), ""));
  handheld::Bytes lastByteOff = stored;
  lastByteOff[31] ^= 1;
  EXPECT_FALSE(MatchPassword(lastByteOff.data(), "tandry7"));
  EXPECT_FALSE(MatchPassword(nullptr, "tandry7"));
  EXPECT_FALSE(MatchPassword(stored.data(), nullptr));
}

TEST(PasswordEncoding, ThirtyOneCharactersAreTheMostATextMayHave) {
  const std::string longest(31, 'k');
  const handheld::Bytes stored = handheld::HandheldPassword(longest);
  ASSERT_EQ(stored.size(), kEncodedPasswordBytes);
  EXPECT_TRUE(MatchPassword(stored.data(), longest.c_str()));
  EXPECT_FALSE(MatchPassword(stored.data(), (longest + "k").c_str()));
  EXPECT_TRUE(handheld::HandheldPassword(longest + "k").empty());
}

}  // namespace
