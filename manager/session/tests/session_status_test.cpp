/*
 * Checks that a session record starts clean and can be made clean again. The first test dirties a
 * record, resets it and looks at every field; the others cover the constructor and the shared
 * instance. A field added to CSessionStatus needs a line in the fill helper and one in the check,
 * or a forgotten reset goes unnoticed.
 */
#include "manager/session/session_status.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every field of a session that went far, so that Reset has work everywhere.
void FillAsAfterASession(CSessionStatus& s) {
  s.m_bSessionOpen = s.m_bHasUserId = s.m_bUserKnown = s.m_bProfile = 1;
  // 0 differs from the start value 2, so a Reset that skipped this field or zeroed it would be
  // caught.
  s.m_nPrimaryPC = 0;
  s.m_bNetFeature = s.m_bRelayFlag = s.m_bHostKnown = s.m_bHostByAddress = 1;
  s.m_bHostIsThisPC = s.m_bNetSyncDb = s.m_bNetworkEnabled = s.m_bCameOverNetwork = 1;
  // A pattern with no zero byte, so each byte left behind is seen.
  std::memset(&s.m_netSyncInfo, 0x5A, sizeof s.m_netSyncInfo);
  s.m_nCradleLink = 2;
  s.m_nLocale = LOCALE_RELAY;
  s.m_bPromptDone = 1;
  s.m_nEndStatus = END_CANCELLED;
  s.m_bFatalSeen = s.m_bHHLogFull = 1;
  std::memset(s.m_compatInfo, 0xA5, sizeof s.m_compatInfo);
  s.m_bMaySync = s.m_bMayRelay = 1;
}

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(SessionStatus, ResetGivesEveryFieldItsStartValue) {
  CSessionStatus s;
  FillAsAfterASession(s);
  s.Reset();
  EXPECT_EQ(s.m_nPrimaryPC, 2);  // unset, not "not primary"
  // The fields whose start value is 0, LOCALE_NOT_CHOSEN and END_SUCCESS included.
  for (int32_t v : {s.m_bSessionOpen,  s.m_bHasUserId, s.m_bUserKnown,      s.m_bProfile,
                    s.m_bNetFeature,   s.m_bRelayFlag, s.m_bHostKnown,      s.m_bHostByAddress,
                    s.m_bHostIsThisPC, s.m_bNetSyncDb, s.m_bNetworkEnabled, s.m_bCameOverNetwork,
                    s.m_nCradleLink,   s.m_nLocale,    s.m_bPromptDone,     s.m_nEndStatus,
                    s.m_bFatalSeen,    s.m_bHHLogFull, s.m_bMaySync,        s.m_bMayRelay})
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(AllZero(&s.m_netSyncInfo, sizeof s.m_netSyncInfo));
  EXPECT_TRUE(AllZero(s.m_compatInfo, sizeof s.m_compatInfo));
}

// No Reset call here: the constructor has to make it, since the members have no initialisers of
// their own.
TEST(SessionStatus, AFreshRecordIsAlreadyReset) {
  CSessionStatus s;
  EXPECT_EQ(s.m_nPrimaryPC, 2);
  EXPECT_EQ(s.m_bMaySync, 0);
  EXPECT_EQ(s.m_bMayRelay, 0);
  EXPECT_TRUE(AllZero(s.m_compatInfo, sizeof s.m_compatInfo));
}

TEST(SessionStatus, ValuesStayUntilTheNextReset) {
  CSessionStatus& s = SessionStatus();
  s.Reset();
  s.m_nLocale = LOCALE_LOCAL;
  // Read through a second call, which proves that both calls reach the same object.
  EXPECT_EQ(SessionStatus().m_nLocale, LOCALE_LOCAL);
  SessionStatus().Reset();
  EXPECT_EQ(s.m_nLocale, LOCALE_NOT_CHOSEN);
}

}  // namespace
