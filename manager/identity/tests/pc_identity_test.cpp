// This PC's identifier is never 0 or -1 and never follows the clock.
#include <gtest/gtest.h>

#include <set>

#include "manager/identity/pc_identity.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

TEST(PcIdentity, EveryRandomWordGivesAnIdentifierFrom1To32767) {
  // The words sit on both sides of the 15, 16, 31 and 32-bit limits, where a modulo or mask that
  // is off by one would give 0 or 32768.
  for (uint32_t word :
       {0u, 1u, 32766u, 32767u, 32768u, 65535u, 65536u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    const uint32_t id = identity::PcIdFromRandom(word);
    EXPECT_GE(id, 1u) << word;
    EXPECT_LE(id, 32767u) << word;
  }
}

TEST(PcIdentity, IdentifiersMadeInTheSameSecondDiffer) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(identity::NewPcId());
  // With 32767 possible identifiers, 64 draws may well repeat one, so the test asks only that they
  // are not all the same.
  EXPECT_GT(seen.size(), 1u);
  EXPECT_EQ(seen.count(0), 0u);
}

TEST(PcIdentity, AStoredIdentifierIsKeptAndNoneIsMadeOnlyOnce) {
  testsupport::TempHome home;
  EXPECT_EQ(identity::ThisPcId(), identity::kNoPcId);
  const uint32_t made = identity::ThisPcIdOrNew();
  EXPECT_NE(made, 0u);
  EXPECT_NE(made, identity::kNoPcId);
  EXPECT_EQ(identity::ThisPcId(), made);
  EXPECT_EQ(identity::ThisPcIdOrNew(), made);
  // This value lies far above 32767: the range binds identifiers that are made, while a stored one
  // comes back unchanged.
  ASSERT_EQ(SetPcIdentifier(0xABCDEF01), CONDREG_OK);
  EXPECT_EQ(identity::ThisPcIdOrNew(), 0xABCDEF01u);
}

}  // namespace
