/*
 * Checks that ReadFile returns a regular file whole or fails with a fitting errno and leaves the
 * output string alone. Put writes the input files byte for byte into a temporary home that each
 * test gets afresh.
 */
#include "platform/files/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

class ReadFileTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = home_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testsupport::TempHome home_;
};

TEST_F(ReadFileTest, ReadsEveryByteUpToTheCap) {
  std::string bytes;
  // All 256 byte values, zero included, so that treating the data as text or as a C string would
  // show.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(40000, 'z');  // more than one read chunk
  std::string path = Put("f", bytes);
  // The first cap equals the size, 256 + 40000 = 40256 bytes, and must still be accepted.
  for (size_t cap : {bytes.size(), bytes.size() + 1, size_t{1} << 30}) {
    std::string out;
    ASSERT_TRUE(ReadFile(path, cap, out)) << cap;
    EXPECT_EQ(out, bytes);
  }
  std::string out = "old";
  // Zero bytes fit a cap of zero, and success replaces the old contents instead of appending.
  ASSERT_TRUE(ReadFile(Put("empty", ""), 0, out));
  EXPECT_EQ(out, "");
}

TEST_F(ReadFileTest, RefusesWhatItCannotOrMustNotRead) {
  std::string fifo = home_.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string big = Put("big", std::string(1001, 'x'));
  struct Case {
    std::string path;
    size_t cap;
    int error;
  };
  for (const Case& c : {
           Case{home_.path() + "/missing", 100, ENOENT},
           Case{home_.path(), 100, EINVAL},  // a folder
           Case{fifo, 100, EINVAL},          // no writer: a blocking open would wait for one
           Case{"/dev/null", 100, EINVAL}, Case{big, 1000, EFBIG},  // refused whole, not cut
           Case{big, 0, EFBIG},
           Case{"/proc/self/status", 16, EFBIG},  // says it is empty, holds more
       }) {
    // A marker that shows whether a refused read left partial data behind.
    std::string out = "untouched";
    errno = 0;
    EXPECT_FALSE(ReadFile(c.path, c.cap, out)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(out, "untouched") << c.path;
  }
}

}  // namespace
}  // namespace platform
