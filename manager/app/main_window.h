// The manager's main window, hidden: the target of message 0xBEC5 and of the
// close that ends the program. The tray and the visible window come later.
#pragma once

#include <functional>

#include "platform/msgloop/message_loop.h"

namespace app {

using platform::Hwnd;

class MainWindow : public platform::Window {
 public:
  using CommandHandler = std::function<int32_t(uint32_t code, int32_t lParam)>;
  MainWindow(platform::MessageLoop& loop, CommandHandler onCommand);
  ~MainWindow() override;
  // WM_COMMAND with its id (the progress window's Cancel is 101).
  void SetAppCommandHandler(std::function<void(uint32_t id)> handler) {
    onAppCommand_ = std::move(handler);
  }

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  platform::MessageLoop& loop_;
  CommandHandler onCommand_;
  std::function<void(uint32_t id)> onAppCommand_;
};

}  // namespace app
