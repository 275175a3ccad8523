/*
 * Opens a sync session without the poll tick and reads the handheld's user through it.
 */
#include "manager/app/tests/session_test_support.h"
namespace apptest {
TEST_F(SessionTest, OpensASyncSessionOnTheNetworkTransport) {
  StartApp();
  ASSERT_NE(Network(), nullptr);
  OpenSync(Network());
  UserIdentityBlock u{};
  EXPECT_EQ(SyncReadUserID(&u), 0);
  EXPECT_STREQ(u.userName, "Ann Smith");
}
}  // namespace apptest
