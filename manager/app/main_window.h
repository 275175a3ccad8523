// The manager's main window, hidden: the target of message 0xBEC5, of the
// tray icon's mouse messages, of the menu commands, of power and device
// notices and of the close that ends the program.
#pragma once

#include <functional>
#include <optional>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/graphics.h"

namespace app {

using platform::Hwnd;

inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t SIZE_MINIMIZED = 1;

// What the window shows when a front-end paints it: one line across the
// middle, bold, on a transparent background.
struct MainWindowPainting {
  std::string text;
  platform::ui::FontSpec font;
  bool centredAcross = true;
  bool transparentBackground = true;
  int top = 0;  // half of what two lines of the text leave of the client height
  bool operator==(const MainWindowPainting&) const = default;
};
// The font's line height comes from the current front-end.
MainWindowPainting PaintMainWindow(const std::string& text, const platform::ui::Rect& client);

class MainWindow : public platform::Window {
 public:
  using CommandHandler = std::function<int32_t(uint32_t code, int32_t lParam)>;
  MainWindow(platform::MessageLoop& loop, CommandHandler onCommand);
  ~MainWindow() override;
  // WM_COMMAND with its id (the progress window's Cancel is 101).
  void SetAppCommandHandler(std::function<void(uint32_t id)> handler) {
    onAppCommand_ = std::move(handler);
  }
  // Asked first for every other message; an answer ends its handling.
  using FrameHandler =
      std::function<std::optional<platform::LResult>(uint32_t, platform::WParam, platform::LParam)>;
  void SetFrameHandler(FrameHandler handler) { onFrame_ = std::move(handler); }
  // Asked on WM_CLOSE whether the window closes (ending the program).
  void SetCloseHandler(std::function<bool()> handler) { onClose_ = std::move(handler); }

  // Where it is made, with its caption, system menu and minimise box.
  static constexpr platform::ui::Rect kFrame{100, 100, 370, 200};
  // Created hidden; minimising hides it again.
  bool visible() const { return visible_; }
  void Show(bool visible) { visible_ = visible; }

 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  platform::MessageLoop& loop_;
  CommandHandler onCommand_;
  std::function<void(uint32_t id)> onAppCommand_;
  FrameHandler onFrame_;
  std::function<bool()> onClose_;
  bool visible_ = false;
};

}  // namespace app
