/*
 * Keeps one window handle per thread, 0 until set, and checks nothing.
 */
#include "platform/ui/main_window.h"

namespace platform::ui {

namespace {
thread_local Hwnd tMainWindow = 0;
}  // namespace

Hwnd MainWindow() {
  return tMainWindow;
}

void SetMainWindow(Hwnd hwnd) {
  tMainWindow = hwnd;
}

}  // namespace platform::ui
