/*
 * Paints one centred line of text and routes the main window's messages to the handlers set on it.
 * Commands and the close go straight to their own handlers, while the frame handler sees the rest
 * first and can end their handling. A close that is not refused destroys the window and quits the
 * loop.
 */
#include "manager/app/main_window.h"

#include "manager/instance/manager_command.h"
#include "platform/ui/front_end.h"
#include "platform/ui/ui_codes.h"

namespace app {

MainWindowPainting PaintMainWindow(const std::string& text, const platform::ui::Rect& client) {
  MainWindowPainting painting;
  painting.text = text;
  painting.font.face = "MS Sans Serif";
  painting.font.height = -12;
  painting.font.weight = 900;
  const int lineHeight = platform::ui::CurrentFrontEnd().TextHeight(painting.font);
  // Room for two lines is taken off and the rest halved: a client height of 100 with 16 per line
  // gives (100 - 32) / 2 = 34.
  painting.top = (client.height() - 2 * lineHeight) / 2;
  return painting;
}

MainWindow::MainWindow(platform::MessageLoop& loop, CommandHandler onCommand)
    : loop_(loop), onCommand_(std::move(onCommand)) {}

MainWindow::~MainWindow() {
  Destroy();
}

platform::LResult MainWindow::WindowProc(uint32_t message, platform::WParam wParam,
                                         platform::LParam lParam) {
  if (onFrame_ && message != platform::WM_CLOSE && message != instance::WM_MANAGER_COMMAND &&
      message != platform::ui::WM_COMMAND) {
    if (std::optional<platform::LResult> answer = onFrame_(message, wParam, lParam)) return *answer;
  }
  switch (message) {
    case instance::WM_MANAGER_COMMAND:
      return onCommand_(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
    case platform::ui::WM_COMMAND:
      // The id is in the low 16 bits; the high half of wParam is dropped.
      if (onAppCommand_) onAppCommand_(static_cast<uint32_t>(wParam & 0xFFFF));
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) visible_ = false;
      return 0;
    case platform::WM_CLOSE:
      // Closing the main window ends the program.
      if (onClose_ && !onClose_()) return 0;
      Destroy();
      loop_.Quit(0);
      return 0;
    default:
      return Window::WindowProc(message, wParam, lParam);
  }
}

}  // namespace app
