/*
 * Runs setup::ProbeComPorts on a dev folder built inside a temporary home, and once on the real
 * one, and checks the names left in the caller's vector and the count returned. Files and links
 * are laid out first, because the probe reports the folder as it finds it.
 */
#include "manager/dialogs/serial_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/paths.h"
#include "tests/support/temp_home.h"

namespace {

class SerialScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = platform::JoinPath(home.path(), "dev");
    ASSERT_TRUE(platform::MakeDirs(platform::JoinPath(dev, "serial/by-id")));
  }
  std::string Node(const std::string& name) {
    const std::string path = platform::JoinPath(dev, name);
    std::ofstream(path) << "";
    return path;
  }
  std::string P(const std::string& name) const { return platform::JoinPath(dev, name); }

  testsupport::TempHome home;
  std::string dev;
};

TEST_F(SerialScanTest, ListsEachFamilyInNaturalOrderThenTheById) {
  for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM0", "ttyUSB1", "ttyUSB0"}) Node(name);
  // Not serial ports, or not of a family's form.
  for (const char* name : {"tty", "tty1", "ttyS", "ttyprintk", "null", "sda"}) Node(name);
  // The target is resolved from serial/by-id, so two steps up lead back to ttyUSB0 in dev.
  ASSERT_EQ(symlink("../../ttyUSB0", P("serial/by-id/usb-Cradle_A1-if00-port0").c_str()), 0);

  std::vector<std::string> names{"stale"};
  // Three ttyS, two ttyUSB, one ttyACM and the by-id link make 7. The stale entry is gone, so the
  // vector is replaced, not added to.
  EXPECT_EQ(setup::ProbeComPorts(names, dev), 7);
  EXPECT_EQ(names, (std::vector<std::string>{P("ttyS0"), P("ttyS2"), P("ttyS10"), P("ttyUSB0"),
                                             P("ttyUSB1"), P("ttyACM0"),
                                             P("serial/by-id/usb-Cradle_A1-if00-port0")}));
}

TEST_F(SerialScanTest, LeavesOutNodesWithNothingBehindThem) {
  Node("ttyUSB0");
  // An adapter unplugged while udev's names still point at it.
  ASSERT_EQ(symlink("gone", P("ttyUSB1").c_str()), 0);
  // This link leads through ttyUSB1 to the same missing file, so it is left out as well.
  ASSERT_EQ(symlink("../../ttyUSB1", P("serial/by-id/usb-Old-if00").c_str()), 0);
  std::vector<std::string> names;
  EXPECT_EQ(setup::ProbeComPorts(names, dev), 1);
  EXPECT_EQ(names, std::vector<std::string>{P("ttyUSB0")});
}

TEST_F(SerialScanTest, AMissingDevFolderFindsNothing) {
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(setup::ProbeComPorts(names, platform::JoinPath(dev, "none")), 0);
  EXPECT_TRUE(names.empty());
}

TEST(SerialScanRealDev, EveryNameListedIsADeviceUnderDev) {
  std::vector<std::string> names;
  setup::ProbeComPorts(names);
  // A machine without ports gives an empty list, and the loop then checks nothing.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind("/dev/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
