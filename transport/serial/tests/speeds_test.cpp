// The speed tables, the link speed choices and the modem's set-up command.
#include <gtest/gtest.h>

#include "transport/serial/modem_commands.h"
#include "transport/serial/port_speeds.h"

namespace {

using serial::MaxSpeedFlag;

// Flags whose rate the port is not driven at map to a lower speed: k14400 gives 9600, k56K gives
// 38400 and k128K gives 115200. The last four flags are expected to give 115200 even where the
// flag's own number is low, as with k75.
TEST(PortSpeeds, MaxSpeedFlagsMapToDrivenSpeeds) {
  struct Case {
    MaxSpeedFlag flag;
    uint32_t speed;
  } cases[] = {
      {MaxSpeedFlag::k300, 300},       {MaxSpeedFlag::k2400, 2400},
      {MaxSpeedFlag::k9600, 9600},     {MaxSpeedFlag::k14400, 9600},
      {MaxSpeedFlag::k19200, 19200},   {MaxSpeedFlag::k38400, 38400},
      {MaxSpeedFlag::k56K, 38400},     {MaxSpeedFlag::k57600, 57600},
      {MaxSpeedFlag::k115200, 115200}, {MaxSpeedFlag::k128K, 115200},
      {MaxSpeedFlag::k75, 115200},     {MaxSpeedFlag::k134_5, 115200},
      {MaxSpeedFlag::k7200, 115200},   {MaxSpeedFlag::kUserDefined, 115200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(serial::MaxSpeedForFlag(c.flag), c.speed) << static_cast<int>(c.flag);
}

// A step moves by one rung: 9600 goes down to 4800 and up to 19200. At the ends the speed is
// returned unchanged, so 300 down stays 300. A value that is no rung does not go to its neighbour
// in the asked direction: 14400 gives 9600 both down and up.
TEST(PortSpeeds, LadderStepsStopAtTheEndsAndOffLadderGives9600) {
  struct Case {
    uint32_t current;
    bool down;
    uint32_t next;
  } cases[] = {
      {9600, true, 4800},      {9600, false, 19200}, {300, true, 300},
      {115200, false, 115200}, {57600, true, 38400}, {38400, false, 57600},
      {14400, true, 9600},     {14400, false, 9600}, {0, true, 9600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(serial::NextLadderSpeed(c.current, c.down), c.next) << c.current << " " << c.down;
}

// The first argument moves the threshold: with true, flow control starts somewhere above 2400 and
// at 4800 at the latest, with false above 19200 and at 38400 at the latest.
TEST(PortSpeeds, FlowControlThresholdsDependOnTheLine) {
  EXPECT_FALSE(serial::UsesFlowControl(true, 2400));
  EXPECT_TRUE(serial::UsesFlowControl(true, 4800));
  EXPECT_FALSE(serial::UsesFlowControl(false, 19200));
  EXPECT_TRUE(serial::UsesFlowControl(false, 38400));
}

// Zero means "no limit" for wanted and portMax, so {0, 115200, 0} gives 115200. A zero offer is
// taken as a real value and ends in the 9600 fallback. The ladder test comes after the minimum is
// taken: {0, 76800, 115200} has 76800 as its smallest, which is no rung, and gives 9600 rather
// than 57600.
TEST(PortSpeeds, DirectLinkSpeedIsTheSmallestAndNeverZero) {
  struct Case {
    uint32_t wanted, offered, portMax, link;
  } cases[] = {
      {0, 57600, 115200, 57600},
      {115200, 38400, 115200, 38400},
      {0, 57600, 19200, 19200},
      {115200, 38400, 19200, 19200},
      {0, 115200, 0, 115200},
      {9600, 115200, 0, 9600},
      // Offers above the port's maximum or between rungs: only the smallest
      // of the three has to be on the ladder.
      {0, 230400, 115200, 115200},
      {0, 460800, 0, 115200},
      {57600, 460800, 115200, 57600},
      {57600, 76800, 115200, 57600},
      {0, 128000, 115200, 115200},
      {38400, 128000, 0, 38400},
      {0, 1000000, 115200, 115200},
      {0, 76800, 57600, 57600},
      // A smallest that is no speed on the ladder falls back to 9600.
      {0, 0, 115200, 9600},
      {115200, 0, 115200, 9600},
      {57600, 0, 115200, 9600},
      {0, 14400, 115200, 9600},
      {0, 76800, 115200, 9600},
      {14400, 57600, 115200, 9600},
      {0, 57600, 14400, 9600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(serial::ChooseDirectLinkSpeed(c.wanted, c.offered, c.portMax), c.link)
        << c.wanted << " " << c.offered << " " << c.portMax;
}

// A modem rate between rungs goes up, not down, so that the port is no slower than the line: 28800
// gives 38400 and 14400 gives 19200. Setting 0 takes the port's maximum, and 57600 when that is 0
// too.
TEST(PortSpeeds, ModemPortSpeedFromTheSetting) {
  struct Case {
    uint32_t setting, portMax, speed;
  } cases[] = {
      {28800, 115200, 38400}, {14400, 115200, 19200}, {0, 0, 57600},
      {0, 115200, 115200},    {9600, 115200, 9600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(serial::ChooseModemPortSpeed(c.setting, c.portMax), c.speed) << c.setting;
}

// A carriage return at the end of the init string is dropped before "E0\r" is added, so the first
// two rows give the same command. The length limit lies between the last two rows: 252 characters
// make a command of 255, while 253 would make 256 and the default command is used instead, as it
// is for an empty string.
TEST(ModemCommands, SetupCommandFromTheInitString) {
  struct Case {
    std::string init, command;
  } cases[] = {
      {"ATS0=1M1L0", "ATS0=1M1L0E0\r"},
      {"ATS0=1M1L0\r", "ATS0=1M1L0E0\r"},
      {"", "AT&F1S0=1E0\r"},
      {std::string(252, 'A'), std::string(252, 'A') + "E0\r"},
      {std::string(253, 'A'), "AT&F1S0=1E0\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(serial::ModemSetupCommand(c.init), c.command) << c.init;
}

}  // namespace
