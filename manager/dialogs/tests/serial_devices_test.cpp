/*
 * Checks how a list of serial devices follows a folder that plays the part of /dev, with plain
 * files as the nodes and a link under serial/by-id naming a driver. Scan takes in nodes that are
 * new and Rescan drops those that have gone, and both can change which device is current. The
 * cradle port, which decides what Rescan reports, is set through the conduit registry.
 */
#include "manager/dialogs/serial_devices.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

using setup::SerialDevice;
using setup::SerialDeviceList;

class SerialDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = platform::JoinPath(home.path(), "dev");
    ASSERT_TRUE(platform::MakeDirs(platform::JoinPath(dev, "serial/by-id")));
  }
  std::string Add(const std::string& name) {
    const std::string path = P(name);
    std::ofstream(path) << "";
    return path;
  }
  // A failed ASSERT returns from this helper only; the calling test carries on.
  void Remove(const std::string& name) { ASSERT_EQ(unlink(P(name).c_str()), 0); }
  std::string P(const std::string& name) const { return platform::JoinPath(dev, name); }
  std::vector<std::string> Keys(const SerialDeviceList& list) const {
    std::vector<std::string> keys;
    for (const SerialDevice& d : list.devices()) keys.push_back(d.keyName);
    return keys;
  }

  testsupport::TempHome home;
  std::string dev;
};

TEST_F(SerialDevicesTest, AScanAppendsTheNewDevicesAndTheLastNewOneBecomesCurrent) {
  // Of these only ttyS0 and ttyUSB1 are listed: "ttyUSB" lacks a number, and "sda" and "tty1" are
  // not taken as serial ports.
  for (const char* name : {"ttyUSB1", "ttyS0", "sda", "ttyUSB", "tty1"}) Add(name);
  // The link's target is resolved from the folder that holds the link, so two steps up from
  // serial/by-id lead to ttyUSB1 in dev.
  ASSERT_EQ(symlink("../../ttyUSB1", P("serial/by-id/usb-Cradle-if00").c_str()), 0);
  SerialDeviceList list(dev);
  // At start-up: stock taken, no arrival.
  EXPECT_FALSE(list.Scan(false));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"ttyS0", "ttyUSB1"}));
  EXPECT_EQ(list.current(), (SerialDevice{"ttyUSB1", "usb-Cradle-if00", P("ttyUSB1")}));

  // Nothing new: no arrival, the current device stays.
  list.Select(P("ttyS0"));
  EXPECT_FALSE(list.Scan(true));
  EXPECT_EQ(list.current().keyName, "ttyS0");

  Add("ttyACM0");
  Add("ttyUSB0");
  EXPECT_TRUE(list.Scan(true));
  // The new nodes go behind the known ones, and the list is not sorted afresh: ttyACM0 follows
  // ttyUSB1.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"ttyS0", "ttyUSB1", "ttyACM0", "ttyUSB0"}));
  EXPECT_EQ(list.current().portName, P("ttyUSB0"));
  EXPECT_EQ(list.current().driverKey, "");
}

TEST_F(SerialDevicesTest, ARemovalLeavesWorkForThePollOnlyWhenTheCurrentDeviceWasTheCradlePort) {
  struct Case {
    const char* cradle;  // the conduit registry's cradle port, by node name
    const char* removed;
    bool removal;
    const char* currentAfter;
  } cases[] = {
      {"ttyUSB0", "ttyUSB0", true, ""},
      {"TTYUSB0", "ttyUSB0", true, ""},  // port names compare without case here
      {"ttyS0", "ttyUSB0", false, ""},   // not the cradle's: only forgotten
      {"ttyUSB0", "ttyS0", false, "ttyUSB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cradle) + " " + c.removed);
    Add("ttyS0");
    Add("ttyUSB0");
    SerialDeviceList list(dev);
    list.Scan(false);
    ASSERT_EQ(list.current().keyName, "ttyUSB0");
    ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, P(c.cradle).c_str()), CONDREG_OK);
    Remove(c.removed);
    EXPECT_EQ(list.Rescan(), c.removal);
    // When the current device goes, none takes its place, even though ttyS0 is still listed; when
    // another goes, the current one stays.
    EXPECT_EQ(list.current().keyName, c.currentAfter);
    EXPECT_EQ(list.devices().size(), 1u);
    // Listed again, the same node comes back as new.
    Add(c.removed);
    EXPECT_TRUE(list.Scan(true));
    // Both nodes are removed so that the next case starts from an empty folder.
    for (const char* name : {"ttyS0", "ttyUSB0"}) unlink(P(name).c_str());
  }
}

TEST_F(SerialDevicesTest, SelectTakesTheFirstDeviceOnThePortExactly) {
  Add("ttyUSB0");
  Add("ttyUSB1");
  SerialDeviceList list(dev);
  list.Scan(false);
  // The scan left ttyUSB1 current as the last new device, so this selection is a real change.
  list.Select(P("ttyUSB0"));
  EXPECT_EQ(list.current().keyName, "ttyUSB0");
  list.Select(P("TTYUSB1"));  // not the same name: nothing changes
  list.Select(P("ttyUSB9"));
  EXPECT_EQ(list.current().keyName, "ttyUSB0");
}

TEST_F(SerialDevicesTest, AFolderThatIsNotThereHoldsNoDevices) {
  SerialDeviceList list(P("none"));
  EXPECT_FALSE(list.Scan(true));
  EXPECT_FALSE(list.Rescan());
  EXPECT_TRUE(list.devices().empty());
}

}  // namespace
