// The wait cursor: shown from the first Begin until the matching last End.
// User-interface thread only.
#pragma once

namespace platform::ui {

void BeginWaitCursor();
// An End without a Begin open does nothing.
void EndWaitCursor();
int WaitCursorDepth();

// Begin for the lifetime of a scope.
class WaitCursor {
 public:
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform::ui
