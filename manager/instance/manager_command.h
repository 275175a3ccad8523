// The messages other programs and a second instance send to the running
// manager: message 0xBEC5 with a command code (wParam) and a user id or 0
// (lParam), and the manager's 32-bit answer. On the command socket a request
// is three 32-bit little-endian values (message, wParam, lParam), 12 bytes,
// and the answer one 32-bit little-endian value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace instance {

inline constexpr uint32_t WM_MANAGER_COMMAND = 0xBEC5;

enum ManagerCommand : uint32_t {
  MGRCMD_PING = 0,
  MGRCMD_EXIT = 1,
  MGRCMD_SESSION_QUERY = 2,
  MGRCMD_RELOAD_SETTINGS = 3,
  MGRCMD_CUSTOM = 4,  // lParam: the user id, as for 6 and 7
  MGRCMD_SETUP = 5,
  MGRCMD_VIEW_LOG = 6,
  MGRCMD_FILE_LINK = 7,
  MGRCMD_DEVICE_ARRIVED = 0x8000,
  MGRCMD_DEVICE_REMOVED = 0x8004,
};

struct ManagerMessage {
  uint32_t message = WM_MANAGER_COMMAND;
  uint32_t wParam = 0;
  int32_t lParam = 0;
};

inline constexpr size_t kRequestSize = 12;
inline constexpr size_t kAnswerSize = 4;

void EncodeRequest(const ManagerMessage& message, uint8_t (&out)[kRequestSize]);
ManagerMessage DecodeRequest(const uint8_t (&in)[kRequestSize]);
void EncodeAnswer(int32_t answer, uint8_t (&out)[kAnswerSize]);
int32_t DecodeAnswer(const uint8_t (&in)[kAnswerSize]);

}  // namespace instance
