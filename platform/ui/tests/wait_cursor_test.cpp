/*
 * Checks the nesting count of the wait cursor: an inner begin and end must not reach the
 * front-end, and a surplus end must leave the depth at 0 instead of taking it below.
 */
#include "platform/ui/wait_cursor.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform::ui;
using ui_test::UiTest;

class WaitCursorTest : public UiTest {};

TEST_F(WaitCursorTest, NestedCallsShowItOnceUntilTheOutermostEnd) {
  BeginWaitCursor();
  {
    WaitCursor inner;
    EXPECT_EQ(WaitCursorDepth(), 2);
  }
  EXPECT_TRUE(headless().waitCursorShown());
  EndWaitCursor();
  EXPECT_FALSE(headless().waitCursorShown());
  // One change shows the cursor and one hides it; the inner pair adds none.
  EXPECT_EQ(headless().waitCursorChanges(), 2);
  EXPECT_EQ(WaitCursorDepth(), 0);
}

TEST_F(WaitCursorTest, EndWithoutBeginIsIgnored) {
  EndWaitCursor();
  EXPECT_EQ(WaitCursorDepth(), 0);
  BeginWaitCursor();
  EXPECT_EQ(WaitCursorDepth(), 1);  // not cancelled by the stray End
  EXPECT_TRUE(headless().waitCursorShown());
  EndWaitCursor();
  EXPECT_EQ(headless().waitCursorChanges(), 2);
}

}  // namespace
