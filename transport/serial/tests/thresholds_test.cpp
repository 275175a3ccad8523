// SerialSync.txt: its default text, its rewriting, and what is read from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "suite/tdlog/tdlog.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/serial/thresholds.h"
#include "transport/serial/transport_pad.h"

namespace {

// The length is given because the text ends in a NUL byte, which a constructor taking only the
// pointer would leave out. The six lines make 130 bytes and the NUL makes 131, so any change to
// the text needs a new count.
const std::string kDefaultFile(
    "Version: 1.00\nPacket_Threshold: 10\nRetry_Error_Threshold: 5\nBaud_Threshold: 38400\n"
    "Send_Error_Threshold: 6\nRecv_Error_Threshold: 45\0",
    131);

class ThresholdsFile : public ::testing::Test {
 protected:
  std::string Path() const { return home.path() + "/SerialSync.txt"; }
  void Write(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  // Binary mode and the stream buffer bring back every byte, the final NUL included, so the tests
  // can compare whole files.
  std::string Read() const {
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // 12 retries and 90 seconds are halved to 6 and 45, which are the last two values in
  // kDefaultFile. Other arguments here would break the comparisons with it.
  serial::SerialThresholds Load(bool log = false) {
    return serial::ReadThresholdsFile(Path(), 12, 90, log);
  }
  testsupport::TempHome home;
};

TEST_F(ThresholdsFile, MissingFileIsCreatedWithTheDefaultsByteForByte) {
  // Checks the count of 131 itself: one less would lose the NUL, and the comparison below would
  // then expect the wrong bytes.
  ASSERT_EQ(kDefaultFile.back(), '\0');
  serial::SerialThresholds t = Load();
  EXPECT_EQ(Read(), kDefaultFile);
  EXPECT_EQ(t.packetThreshold, 10);
  EXPECT_EQ(t.retryErrorThreshold, 5);
  EXPECT_EQ(t.baudThreshold, 38400);
  EXPECT_EQ(t.sendErrorThreshold, 6);
  EXPECT_EQ(t.recvErrorThreshold, 45);
}

// Version 0.50 is below 1.0, so the file is written again as 1.00 while the packet threshold of 20
// survives. The input has no NUL at its end, but the rewritten text does.
TEST_F(ThresholdsFile, OldVersionIsRewrittenWithTheValuesRead) {
  Write(
      "Version: 0.50\nPacket_Threshold: 20\nRetry_Error_Threshold: 5\nBaud_Threshold: 38400\n"
      "Send_Error_Threshold: 6\nRecv_Error_Threshold: 45");
  EXPECT_EQ(Load().packetThreshold, 20);
  std::string expected = kDefaultFile;
  // The first "10" in the default text is the packet threshold, since "1.00" does not contain that
  // pair of digits.
  expected.replace(expected.find("10"), 2, "20");
  EXPECT_EQ(Read(), expected);
}

// The labels "A:" and "B:" are unknown names, yet 3 and 7 land in the first two thresholds because
// only the order of the words counts. The three values that are absent keep their defaults.
TEST_F(ThresholdsFile, ValuesAreReadByPositionAndMissingOnesKeepDefaults) {
  Write("V: 1.50\nA: 3\nB: 7\n");
  serial::SerialThresholds t = Load();
  EXPECT_EQ(t.packetThreshold, 3);
  EXPECT_EQ(t.retryErrorThreshold, 7);
  EXPECT_EQ(t.baudThreshold, 38400);
  EXPECT_EQ(t.sendErrorThreshold, 6);
  EXPECT_EQ(t.recvErrorThreshold, 45);
  EXPECT_EQ(Read(), "V: 1.50\nA: 3\nB: 7\n");  // a good version leaves the file alone
}

TEST_F(ThresholdsFile, PacketThresholdBelowOneCountsAsOne) {
  for (const char* value : {"0", "-4"}) {
    Write(std::string("Version: 1.00\nPacket_Threshold: ") + value);
    EXPECT_EQ(Load().packetThreshold, 1) << value;
  }
}

// "x" is no number, so the version counts as unreadable, but the value after it is still read and
// carried into the new file. The 37 bytes compared cover the version line (14), the packet line
// (20) and "Ret".
TEST_F(ThresholdsFile, UnreadableVersionRewritesTheFile) {
  Write("Version: x\nPacket_Threshold: 4\n");
  EXPECT_EQ(Load().packetThreshold, 4);
  EXPECT_EQ(Read().substr(0, 37), "Version: 1.00\nPacket_Threshold: 4\nRet");
}

// The first load creates the file and must log nothing; the second reads it back and logs. "One
// line" means one log entry: its text still holds the line breaks of the file and lacks only the
// final NUL.
TEST_F(ThresholdsFile, ValuesAreLoggedAsOneLineWhenAsked) {
  std::vector<tdlog::Line> lines;
  tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l); });
  Load(false);
  EXPECT_TRUE(lines.empty());
  Load(true);
  // The hook refers to the local vector, so it has to be removed before the vector goes out of
  // scope.
  tdlog::SetCaptureHook(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, kDefaultFile.substr(0, kDefaultFile.size() - 1));
  EXPECT_EQ(lines[0].activity, kLogPlain);
  EXPECT_EQ(lines[0].flag, 0);
}

TEST_F(ThresholdsFile, WhatCannotBeReadKeepsTheDefaultsAndIsLeftAlone) {
  // Pads the default text with blanks to 16385 bytes, one more than the reader accepts. Its
  // contents are otherwise valid, so only the size can cause the refusal.
  std::string big = kDefaultFile + std::string(16 * 1024 + 1 - kDefaultFile.size(), ' ');
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<bool()> kept;
  };
  const Case cases[] = {
      {"fifo",  // no writer: a blocking open would wait for one
       [&] { ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0); },
       [&] {
         struct stat st {};
         return stat(Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
       }},
      {"over the cap", [&] { Write(big); }, [&] { return Read() == big; }},
  };
  for (const Case& c : cases) {
    // Removes what the previous case left. With the FIFO still there, opening it for writing in
    // the next case would wait for a reader.
    unlink(Path().c_str());
    c.make();
    std::vector<tdlog::Line> lines;
    tdlog::SetCaptureHook([&](const tdlog::Line& l) { lines.push_back(l); });
    serial::SerialThresholds t = Load();
    tdlog::SetCaptureHook(nullptr);
    EXPECT_EQ(t.packetThreshold, 10) << c.what;
    EXPECT_EQ(t.recvErrorThreshold, 45) << c.what;
    EXPECT_TRUE(c.kept()) << c.what;
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // Searching from the end with position 0 can match only at the start, so this is a prefix
    // test. The system's error text after the bracket is left open.
    EXPECT_EQ(lines[0].text.rfind(Path() + " cannot be read (", 0), 0u) << lines[0].text;
  }
}

// An empty path clears the override, so the path is worked out again from the data folder of the
// temporary home.
TEST_F(ThresholdsFile, DefaultPathIsTheDataFolder) {
  serial::SetThresholdsFilePath("");
  EXPECT_EQ(serial::ThresholdsFilePath(), home.path() + "/data/SerialSync.txt");
}

// A file opened by a relative name would land in the folder the process was started from. Making
// and deleting the transport is enough to create the file, so the empty start folder and the file
// in the data folder together show which path was used.
TEST_F(ThresholdsFile, TransportWritesNothingIntoTheCurrentFolder) {
  serial::SetThresholdsFilePath("");
  const std::string started = home.path() + "/started-here";
  ASSERT_TRUE(std::filesystem::create_directory(started));
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(started);
  delete TransMakeLocalPAD();  // a first run: not even the data folder exists yet
  // The old folder comes back before the checks, so that a failing one does not leave later tests
  // in the temporary folder.
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::is_empty(started));
  std::ifstream in(home.path() + "/data/SerialSync.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), kDefaultFile);
}

}  // namespace
