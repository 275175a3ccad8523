// The mappings between sync types and actions, the log texts of the codes,
// the version window and the result classes.
#include <gtest/gtest.h>

#include <string>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/run_info_template.h"

namespace {

TEST(ConduitMappings, ActionToSyncType) {
  // Actions 0 to 3 each have a type of their own. Everything else falls back to 6, do nothing,
  // including 4, the manager's kUnknownAction, so an unknown action never leads to data being
  // overwritten.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {1, 3}, {2, 2}, {3, 6}, {4, 6}, {-1, 6}, {100, 6},
  };
  for (auto [action, type] : cases) EXPECT_EQ(ActionToSyncType(action), type) << action;
}

TEST(ConduitMappings, SyncTypeToActionInTheManager) {
  // Several types share an action, so the way back loses detail: 0 and 1 both give 0, while 3, 4
  // and 7 all give 1. Types outside 0 to 7 give 4.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {1, 0}, {2, 2}, {3, 1}, {4, 1}, {5, 2}, {6, 3}, {7, 1}, {8, 4}, {-1, 4},
  };
  for (auto [type, action] : cases) EXPECT_EQ(SyncTypeToAction(type), action) << type;
  EXPECT_EQ(kUnknownAction, 4);
}

TEST(ConduitMappings, SyncTypeToActionInTheDialogs) {
  // Differs from the manager's mapping for install, backup and profile install: types 4, 5 and 7
  // give 1, 2 and 1 there but 3 here. The two functions cannot stand in for each other.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {1, 0}, {2, 2}, {3, 1}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {-1, 3},
  };
  for (auto [type, action] : cases) EXPECT_EQ(SyncTypeToDialogAction(type), action) << type;
}

// What a dialog answers goes back through action to type: the four choices
// it offers come back as the types that stand for them.
TEST(ConduitMappings, DialogChoicesRoundTrip) {
  // Slow does not survive the trip: type 1 becomes action 0, which comes back as type 0. Install
  // becomes action 3 and returns as do nothing.
  const std::pair<int32_t, int32_t> cases[] = {
      {SYNC_FAST, SYNC_FAST},
      {SYNC_SLOW, SYNC_FAST},
      {SYNC_HANDHELD_OVERWRITES, SYNC_HANDHELD_OVERWRITES},
      {SYNC_DESKTOP_OVERWRITES, SYNC_DESKTOP_OVERWRITES},
      {SYNC_INSTALL, SYNC_DO_NOTHING},
      {SYNC_DO_NOTHING, SYNC_DO_NOTHING},
  };
  for (auto [shown, back] : cases)
    EXPECT_EQ(ActionToSyncType(SyncTypeToDialogAction(shown)), back) << shown;
}

TEST(ConduitMappings, SyncTypeLogTexts) {
  // Type 7 is a known type with an action, yet it has no text of its own and shares the line for
  // unknown ones.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "   Sync type is Fast"},
      {1, "   Sync type is Slow"},
      {2, "   Sync type is handheld overwrites Desktop"},
      {3, "   Sync type is Desktop overwrites handheld"},
      {4, "   Sync type is Install-Restore"},
      {5, "   Sync type is Backup"},
      {6, "   Sync type is Do Nothing"},
      {7, "   Sync type is unknown"},
      {8, "   Sync type is unknown"},
      {-1, "   Sync type is unknown"},
  };
  for (auto [type, text] : cases) EXPECT_STREQ(SyncTypeLogText(type), text) << type;
}

TEST(ConduitMappings, FirstSyncKindLogTexts) {
  EXPECT_STREQ(FirstSyncKindLogText(FIRST_SYNC_NONE), "");
  EXPECT_STREQ(FirstSyncKindLogText(FIRST_SYNC_DESKTOP),
               "   The Vorn Desktop is performing its first Tandry operation");
  EXPECT_STREQ(FirstSyncKindLogText(FIRST_SYNC_HANDHELD),
               "   The handheld is performing its first Tandry operation");
}

TEST(ConduitMappings, KnownSyncTypes) {
  for (int32_t type = 0; type <= 7; ++type) EXPECT_TRUE(IsKnownSyncType(type)) << type;
  EXPECT_FALSE(IsKnownSyncType(-1));
  EXPECT_FALSE(IsKnownSyncType(8));
}

TEST(ConduitVersionWindow, AcceptsFrom0x101To0x200) {
  // Both ends belong to the window: 0x101 and 0x200 are accepted, their outer neighbours 0x100 and
  // 0x201 are not.
  const std::pair<uint32_t, bool> cases[] = {
      {0, false},
      {0x100, false},
      {0x101, true},
      {0x150, true},
      {0x200, true},
      {0x201, false},
      {kNoConduitVersion, false},
  };
  for (auto [version, accepted] : cases)
    EXPECT_EQ(IsAcceptedConduitVersion(version), accepted) << std::hex << version;
  // A plug-in that reports the header's own version must be let in, so the window has to move
  // along when that constant does.
  EXPECT_TRUE(IsAcceptedConduitVersion(kConduitInterfaceVersion));
}

TEST(ConduitResults, FatalAndReportedClasses) {
  struct Case {
    int32_t result;
    bool fatal;
    bool reported;
  };
  // The two classes are independent, and the rows cover all four combinations. The reported rows
  // all have 0xFFFF in their low 16 bits: -2 ends in 0xFFFE and is not among them. The fatal rows
  // have a bit set in the top four, which 0x0FFFFFFF lacks; -1 is the exception.
  const Case cases[] = {
      {0, false, false},
      {-1, false, true},  // all bits set, yet it does not stop the
                          // session
      {-2, true, false},
      {0x1012, false, false},
      {0xFFFF, false, true},
      {0x1000FFFF, true, true},
      {0x10008001, true, false},
      {0x0FFFFFFF, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFatalConduitResult(c.result), c.fatal) << std::hex << c.result;
    EXPECT_EQ(IsReportedConduitResult(c.result), c.reported) << std::hex << c.result;
  }
}

}  // namespace
