// The terminal port device over a pseudo terminal, and port names.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/settings/settings_store.h"
#include "tests/handheld/serial/pty_pair.h"
#include "tests/support/temp_home.h"
#include "transport/serial/port_names.h"
#include "transport/serial/port_posix.h"

namespace {

class PortPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(port.Open(), 0);
  }
  // Polls for up to 2000 rounds of a millisecond, and returns without a failure if the bytes never
  // show. The count covers the whole input queue, so bytes left unread from an earlier call would
  // end the wait too soon; tests read those first.
  void FarEndWrites(const std::string& bytes) {
    ASSERT_EQ(write(pty.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The bytes cross the terminal's queue asynchronously: wait for them.
    for (int i = 0; i < 2000; ++i) {
      uint32_t n = 0;
      if (port.InputCount(&n, nullptr) && n >= bytes.size()) return;
      usleep(1000);
    }
  }
  // On Linux the master reports the settings of the slave side, so this shows what really reached
  // the line, independently of what the port object says about itself.
  termios FarEndTermios() {
    termios t{};
    tcgetattr(pty.master(), &t);
    return t;
  }

  // Must stay declared before the port, whose initializer asks it for the slave path.
  handheld::PtyPair pty;
  // Short time-outs: nothing here waits for a real line.
  CPortPosix port{pty.slavePath(), serial::SerialTimings::Scaled(20)};
};

TEST_F(PortPosixTest, ConfigureSetsRaw8N1SpeedAndFlowControl) {
  ASSERT_EQ(port.Configure(57600, 8, ONE_STOP_BIT, NO_PARITY, 1), PORT_OK);
  termios t = FarEndTermios();
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_EQ(cfgetispeed(&t), B57600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(port.GetSpeed(), 57600u);

  // A second call on the open port shows that flow control is also taken away again, not just
  // added.
  ASSERT_EQ(port.Configure(9600, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_OK);
  t = FarEndTermios();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
}

TEST_F(PortPosixTest, SpeedZeroAndSpeedsWithoutARateNeverReachTheLine) {
  ASSERT_EQ(port.Configure(19200, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_OK);
  // Termios has no constant for 14400 or 28800, and its zero rate means hang up. Each refusal must
  // leave both the line and the recorded speed at 19200.
  for (uint32_t speed : {0u, 14400u, 28800u}) {
    EXPECT_EQ(port.Configure(speed, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_FAILURE) << speed;
    termios t = FarEndTermios();
    EXPECT_EQ(cfgetospeed(&t), B19200) << speed;
    EXPECT_EQ(port.GetSpeed(), 19200u);
  }
}

TEST(PortPosixRefusal, SpeedTheDeviceRefusesIsReportedAndNotRecorded) {
  // A terminal whose far end has gone refuses every setting.
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  CPortPosix port(name);
  ASSERT_EQ(port.Open(), 0);
  ASSERT_EQ(port.Configure(19200, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_OK);
  close(master);
  EXPECT_EQ(port.Configure(57600, 8, ONE_STOP_BIT, NO_PARITY, 1), PORT_FAILURE);
  EXPECT_EQ(port.GetSpeed(), 19200u);
  // The step down starts from the recorded speed: 9600 follows 19200, whereas a wrongly recorded
  // 57600 would give 38400.
  EXPECT_EQ(port.NextSpeed(1), 9600u);
  close(slave);
}

TEST_F(PortPosixTest, ReadsWritesAndCounts) {
  ASSERT_EQ(port.Configure(9600, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_OK);
  FarEndWrites("abc");
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(port.InputCount(&first, &second));
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(second, 3u);
  EXPECT_TRUE(port.InputPending());
  char buffer[8] = {};
  // The 99 is a marker that Read must overwrite, here with 3 and further down with 0.
  uint32_t got = 99;
  ASSERT_EQ(port.Read(buffer, 3, &got), PORT_OK);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // Fewer bytes than asked for: a short read that reports nothing read.
  FarEndWrites("de");
  got = 99;
  // Two bytes wait and five are asked for, so the call has to run into its time-out.
  EXPECT_EQ(port.Read(buffer, 5, &got), PORT_SHORT_READ);
  EXPECT_EQ(got, 0u);

  uint32_t written = 0;
  ASSERT_EQ(port.Write("xyz", 3, &written), PORT_OK);
  EXPECT_EQ(written, 3u);
  char far[8] = {};
  ssize_t n = 0;
  // Tries again after a millisecond while the read gives nothing or an error. The check in the
  // next line keeps a negative result from becoming a huge string length.
  for (int i = 0; i < 2000 && n <= 0; ++i, usleep(1000)) n = read(pty.master(), far, sizeof far);
  EXPECT_EQ(std::string(far, n > 0 ? n : 0), "xyz");
}

TEST_F(PortPosixTest, PurgeDropsWaitingInput) {
  FarEndWrites("pending");
  ASSERT_EQ(port.Purge(PURGE_RECEIVE), PORT_OK);
  EXPECT_FALSE(port.InputPending());
  EXPECT_EQ(port.WaitInputEmpty(0), 1);
}

// The codes differ by call: Configure answers with the general failure, the byte calls and a
// second Close with the not-open code, and the queries with zero.
TEST_F(PortPosixTest, ClosedPortAnswersNotOpen) {
  ASSERT_EQ(port.Close(), PORT_OK);
  uint8_t byte = 0;
  uint32_t n = 0;
  EXPECT_EQ(port.ReadByte(&byte), PORT_NOT_OPEN);
  EXPECT_EQ(port.Write("a", 1, &n), PORT_NOT_OPEN);
  EXPECT_EQ(port.Purge(PURGE_BOTH), PORT_NOT_OPEN);
  EXPECT_EQ(port.Close(), PORT_NOT_OPEN);
  EXPECT_EQ(port.Configure(9600, 8, ONE_STOP_BIT, NO_PARITY, 0), PORT_FAILURE);
  EXPECT_FALSE(port.InputPending());
  EXPECT_FALSE(port.InputCount(&n, nullptr));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GetMaxSpeed(nullptr), 0u);
}

// The refusal lasts only as long as the first port holds the device; after its Close the same
// object can open it.
TEST_F(PortPosixTest, SecondOpenOfTheSamePortIsRefused) {
  CPortPosix other(pty.slavePath());
  EXPECT_NE(other.Open(), 0);
  EXPECT_FALSE(other.IsOpen());
  port.Close();
  EXPECT_EQ(other.Open(), 0);
}

TEST_F(PortPosixTest, NextSpeedFollowsTheLadderFromTheCurrentSpeed) {
  ASSERT_EQ(port.Configure(57600, 8, ONE_STOP_BIT, NO_PARITY, 1), PORT_OK);
  // A nonzero argument steps down and zero steps up. Asking changes nothing: the second call still
  // starts from 57600, or it would answer 57600 instead of 115200.
  EXPECT_EQ(port.NextSpeed(1), 38400u);
  EXPECT_EQ(port.NextSpeed(0), 115200u);
  EXPECT_EQ(port.GetMaxSpeed(nullptr), 115200u);
}

TEST(PortNames, MapThroughTheSettingsWithDefaults) {
  testsupport::TempHome home;
  platform::SettingsStore::ForCurrentUser().SetText(serial::PortMapKey(), "COM3", "/dev/ttyUSB0");
  // COM1 and com2 show the default, a device number one below the port number, in either letter
  // case. COM3 takes its path from the setting, a device path passes through unchanged, and names
  // that fit none of these give an empty path.
  struct Case {
    std::string name, path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"com2", "/dev/ttyS1"},
      {"COM3", "/dev/ttyUSB0"},
      {"/dev/pts/7", "/dev/pts/7"},
      {"COM0", ""},
      {"COMX", ""},
      {"LPT1", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(serial::ResolvePortDevice(c.name), c.path) << c.name;
}

TEST(PortNames, LongNamesAreCutButStillOpenTheirDevice) {
  handheld::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // The prefix alone is 33 characters, so the 31 kept in portName end inside it, at "/de". Open
  // can therefore succeed only by using the full path. The substr drops the five characters of
  // "/dev/" from the slave path.
  std::string longPath = "/dev/../dev/../dev/../dev/../dev/" + pty.slavePath().substr(5);
  CPortPosix port(longPath);
  EXPECT_EQ(std::string(port.portName()), longPath.substr(0, 31));
  EXPECT_EQ(port.Open(), 0);
}

TEST(PortNames, OpeningAMissingDeviceGivesItsError) {
  CPortPosix port("/dev/tandry-no-such-port");
  EXPECT_NE(port.Open(), 0);
  // A regular file is no terminal, so being able to open a path is not enough.
  CPortPosix file("/etc/hostname");
  EXPECT_NE(file.Open(), 0);
}

}  // namespace
