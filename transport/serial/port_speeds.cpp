/*
 * Picks line speeds from fixed tables and keeps no state. Direct links are held to a ladder of ten
 * speeds, with 9600 as the way out for a value off it, while modem ports have their own mapping.
 * The two choosing functions also settle what a setting or a port maximum of 0 means.
 */
#include "transport/serial/port_speeds.h"

#include <algorithm>
#include <array>

namespace serial {

namespace {
// Must stay in ascending order, since NextLadderSpeed steps to the neighbouring entry.
constexpr std::array<uint32_t, 10> kLadder = {300,  600,   1200,  2400,  4800,
                                              9600, 19200, 38400, 57600, 115200};
constexpr uint32_t kFallbackSpeed = 9600;
}  // namespace

uint32_t MaxSpeedForFlag(MaxSpeedFlag flag) {
  switch (flag) {
    case MaxSpeedFlag::k300:
      return 300;
    case MaxSpeedFlag::k600:
      return 600;
    case MaxSpeedFlag::k1200:
      return 1200;
    case MaxSpeedFlag::k2400:
      return 2400;
    case MaxSpeedFlag::k4800:
      return 4800;
    // A maximum between two rungs is rounded down, here 14400 to 9600 and below 56K to 38400.
    case MaxSpeedFlag::k9600:
    case MaxSpeedFlag::k14400:
      return 9600;
    case MaxSpeedFlag::k19200:
      return 19200;
    case MaxSpeedFlag::k38400:
    case MaxSpeedFlag::k56K:
      return 38400;
    case MaxSpeedFlag::k57600:
      return 57600;
    default:
      return 115200;
  }
}

bool IsLadderSpeed(uint32_t speed) {
  return std::find(kLadder.begin(), kLadder.end(), speed) != kLadder.end();
}

uint32_t NextLadderSpeed(uint32_t current, bool down) {
  auto it = std::find(kLadder.begin(), kLadder.end(), current);
  if (it == kLadder.end()) return kFallbackSpeed;
  if (down) return it == kLadder.begin() ? *it : *(it - 1);
  return it + 1 == kLadder.end() ? *it : *(it + 1);
}

bool UsesFlowControl(bool modemLine, uint32_t speed) {
  return modemLine ? speed > 2400 : speed > 19200;
}

uint32_t ChooseDirectLinkSpeed(uint32_t wanted, uint32_t offered, uint32_t portMax) {
  if (wanted == 0) wanted = offered;
  if (portMax == 0) portMax = 115200;
  // Wanted 57600, offered 76800 and a maximum of 115200 give 57600. An offer of 14400 with no
  // wanted speed is off the ladder and gives 9600.
  uint32_t speed = std::min({wanted, offered, portMax});
  // Speed 0 would hang the line up; one off the ladder is not a speed both
  // ends know.
  return IsLadderSpeed(speed) ? speed : kFallbackSpeed;
}

uint32_t ChooseModemPortSpeed(uint32_t setting, uint32_t portMax) {
  uint32_t speed = setting != 0 ? setting : portMax;
  // 14400 and 28800 are modem rates without a termios constant, so the next higher port speed is
  // used.
  switch (speed) {
    case 0:
      return 57600;
    case 14400:
      return 19200;
    case 28800:
      return 38400;
    default:
      return speed;
  }
}

}  // namespace serial
