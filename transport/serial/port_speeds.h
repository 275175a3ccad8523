// The speed tables of the serial port, as pure functions.
#pragma once

#include <cstdint>

namespace serial {

// What a port's properties say its fastest speed is.
enum class MaxSpeedFlag {
  k75,
  k110,
  k134_5,
  k150,
  k300,
  k600,
  k1200,
  k1800,
  k2400,
  k4800,
  k7200,
  k9600,
  k14400,
  k19200,
  k38400,
  k56K,
  k57600,
  k115200,
  k128K,
  kUserDefined,
};

// The fastest speed the port is driven at for its flag.
uint32_t MaxSpeedForFlag(MaxSpeedFlag flag);

// 300, 600, ..., 115200.
bool IsLadderSpeed(uint32_t speed);
// One step down (300 stays) or up (115200 stays); off the ladder gives 9600.
uint32_t NextLadderSpeed(uint32_t current, bool down);

// Hardware flow control above 2400 on a modem line, above 19200 on the cradle.
bool UsesFlowControl(bool modemLine, uint32_t speed);

// The cradle's link speed: the smallest of the wanted speed (the offer when
// 0), the offer and the port's maximum (115200 when it reports none); 9600
// when that smallest is 0 or off the ladder.
uint32_t ChooseDirectLinkSpeed(uint32_t wanted, uint32_t offered, uint32_t portMax);

// The modem port's speed from the ModemBaudRate setting and the port's maximum.
uint32_t ChooseModemPortSpeed(uint32_t setting, uint32_t portMax);

}  // namespace serial
