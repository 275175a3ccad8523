// The window-system numbers that dialogs, boxes and their callers share:
// messages, message-box flags and the results a modal run returns.
#pragma once

#include <cstdint>

#include "platform/msgloop/message_loop.h"

namespace platform::ui {

// Messages a dialog's procedure understands besides the loop's own.
enum : uint32_t {
  WM_SYSCOLORCHANGE = 0x0015,  // the front-end's system colours changed
  WM_COMMAND = 0x0111,         // wParam: low word the control id, high word the notification code
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
};

// Notification codes in the high word of a WM_COMMAND's wParam.
enum : uint32_t {
  BN_CLICKED = 0,
  LBN_SELCHANGE = 1,  // a new selection in a list or combo
  CBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,        // a double click on a list's item
  BN_DOUBLECLICKED = 5,  // a double click on a button, radio or check box
  CBN_SELENDOK = 9,
  EN_CHANGE = 0x0300,
};

// Key codes of the keys the controls look at.
enum : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_ESCAPE = 0x1B,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
};

enum class MouseButton { kLeft, kRight };

constexpr WParam MakeCommandWParam(uint32_t id, uint32_t code) {
  return static_cast<WParam>((id & 0xFFFF) | ((code & 0xFFFF) << 16));
}
constexpr uint32_t CommandId(WParam wParam) {
  return static_cast<uint32_t>(wParam & 0xFFFF);
}
constexpr uint32_t CommandCode(WParam wParam) {
  return static_cast<uint32_t>((wParam >> 16) & 0xFFFF);
}

// Message-box flags: the buttons in the low four bits, then the icon, the
// default button and the modality.
enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,

  MB_ICONSTOP = 0x10,
  MB_ICONERROR = MB_ICONSTOP,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONEXCLAMATION = MB_ICONWARNING,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,

  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,

  MB_SYSTEMMODAL = 0x1000,
};

// Results of a modal run, which are also the ids of the standard buttons.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTIMEOUT = 101,  // a timed dialog that ended itself
};

}  // namespace platform::ui
