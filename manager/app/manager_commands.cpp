// Message 0xBEC5: what other programs and a second instance ask of the
// manager. Commands that open a window of their own answer as they will and
// are only noted until those windows exist.
#include <cstdio>

#include "manager/app/tandry_app.h"
#include "manager/instance/manager_command.h"

namespace app {
namespace {

void Note(const char* what, uint32_t code, int32_t lParam) {
  std::fprintf(stderr, "tandry: %s (command %u, %d) is not available yet\n", what, code, lParam);
}

}  // namespace

int32_t CTandryApp::OnManagerCommand(uint32_t code, int32_t lParam) {
  using namespace instance;
  switch (code) {
    case MGRCMD_PING:
      return static_cast<int32_t>(WM_MANAGER_COMMAND);
    case MGRCMD_SESSION_QUERY:
      return busy_ ? -1 : 0;
    case MGRCMD_DEVICE_ARRIVED:
    case MGRCMD_DEVICE_REMOVED:
      if (debugLevel_ & 0x04) std::fputc('\a', stderr);
      Note("the serial device scan", code, lParam);
      return 0;
    default:
      break;
  }
  if (handlingCommand_) return -1;
  handlingCommand_ = true;
  int32_t answer = 0;
  switch (code) {
    case MGRCMD_EXIT:
      if (!busy_ && window_) platform::PostMessage(window_->hwnd(), platform::WM_CLOSE);
      answer = static_cast<int32_t>(WM_MANAGER_COMMAND);
      break;
    case MGRCMD_RELOAD_SETTINGS:
      if (!busy_) LoadConnectionSettings(false);
      answer = direct_ || modemT_ || networkT_ ? 0 : -1;
      break;
    case MGRCMD_CUSTOM:
      Note("Custom", code, lParam);
      break;
    case MGRCMD_SETUP:
      Note("Setup", code, lParam);
      break;
    case MGRCMD_VIEW_LOG:
      Note("View Log", code, lParam);
      break;
    case MGRCMD_FILE_LINK:
      Note("File Link", code, lParam);
      break;
    default:
      break;
  }
  handlingCommand_ = false;
  return answer;
}

}  // namespace app
