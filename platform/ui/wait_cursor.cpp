/*
 * Counts nested waits in depth, so that the front-end hears only the change from 0 to 1 and back.
 */
#include "platform/ui/wait_cursor.h"

#include "platform/ui/front_end.h"

namespace platform::ui {

namespace {
int depth = 0;
}  // namespace

void BeginWaitCursor() {
  if (depth++ == 0) CurrentFrontEnd().WaitCursorChanged(true);
}

void EndWaitCursor() {
  if (depth == 0) return;
  if (--depth == 0) CurrentFrontEnd().WaitCursorChanged(false);
}

int WaitCursorDepth() {
  return depth;
}

}  // namespace platform::ui
