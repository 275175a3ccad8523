// The thread's main window: the one the application names as such, to which
// dialogs send their notices. User-interface thread only.
#pragma once

#include "platform/msgloop/message_loop.h"

namespace platform::ui {

// 0 when the thread has none (or never set one).
Hwnd MainWindow();
void SetMainWindow(Hwnd hwnd);

}  // namespace platform::ui
