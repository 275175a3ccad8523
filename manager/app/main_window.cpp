#include "manager/app/main_window.h"

#include "manager/instance/manager_command.h"
#include "platform/ui/ui_codes.h"

namespace app {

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
      if (onAppCommand_) onAppCommand_(static_cast<uint32_t>(wParam & 0xFFFF));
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
