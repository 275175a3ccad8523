/*
 * Each test forks a child that installs the notice handler and crashes, while the parent keeps the
 * organiser's socket. The socket is bound before the fork and datagrams wait in its queue, so the
 * parent can first collect the child's end with waitpid and then read what was sent, without a
 * race. The exit codes 97, 98 and 99 tell a child that failed to crash from one that ended as
 * expected.
 */
#include "manager/crash/crash_notice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace crash {
namespace {

// {0xBEC4, 3, 0}, each 32-bit little-endian.
const std::vector<uint8_t> kNotice = {0xC4, 0xBE, 0x00, 0x00, 0x03, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The desktop organiser's socket, as a test listens on it.
class Organizer {
 public:
  explicit Organizer(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the copy of one byte less than the field keep sun_path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Organizer() { close(fd_); }
  bool bound() const { return bound_; }
  const std::string& path() const { return path_; }
  // Empties the queue without blocking, one element per datagram, until recv fails, normally
  // because nothing is left. Draining matters where one test runs several children: the next count
  // starts from zero. The buffer is larger than the 12-byte notice, so a message that is too long
  // fails the comparison instead of being cut to fit.
  std::vector<std::vector<uint8_t>> Received() {
    std::vector<std::vector<uint8_t>> all;
    for (;;) {
      uint8_t buffer[64];
      ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) return all;
      all.emplace_back(buffer, buffer + n);
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

enum class Crash { kBadAddress, kBusError, kTrap, kFloatingPoint, kAbort, kStackOverflow };

// Volatile, so the compiler cannot assume a value and reason the recursion away.
volatile int gDepthLimit = 1 << 30;  // far beyond any stack

// Uses over 1 KiB of stack per call, so an 8 MiB stack is gone within 8192 calls. The addition
// after the recursive call reads the frame again, which keeps the call from becoming a loop that
// needs no stack.
__attribute__((noinline)) int Deeper(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth > gDepthLimit) return 0;
  return Deeper(depth + 1) + frame[0];
}

[[noreturn]] void CrashNow(Crash how) {
  switch (how) {
    case Crash::kBadAddress: {
      // Volatile hides the constant from the optimiser, so a real store to the unmapped first page
      // takes place and raises SIGSEGV.
      volatile uintptr_t address = 16;
      *reinterpret_cast<volatile int*>(address) = 1;
      break;
    }
    case Crash::kBusError:
      raise(SIGBUS);
      break;
    case Crash::kTrap:
      __builtin_trap();
    case Crash::kFloatingPoint:
      raise(SIGFPE);
      break;
    case Crash::kAbort:
      std::abort();
    case Crash::kStackOverflow:
      Deeper(0);
      break;
  }
  _exit(99);  // not reached when the crash ends the process
}

struct Ending {
  bool signaled;
  int code;  // the signal, or the exit status
};

// Runs body in a child without core files and reports how it ended.
template <class Body>
Ending InChild(Body body) {
  // The child gets a copy of the fixture and the test's locals, so handlers and hooks set in body
  // never reach the parent.
  pid_t pid = fork();
  if (pid == 0) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    body();
    // Reached when body returns. _exit skips destructors and exit handlers, so the child does not
    // tear down its copy of the fixture.
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

class CrashNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(organizer_.bound()) << organizer_.path();
    ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetText(
        OrganizerSocketKey(), kOrganizerSocketValue, organizer_.path()));
  }
  testsupport::TempHome home_;
  // Declared after home_ because its path is built from it; members are also destroyed in reverse,
  // so the socket closes first.
  Organizer organizer_{home_.path() + "/organizer"};
};

// The stack overflow case passes only if the handler runs on a stack of its own, since the crashed
// one has no room left.
TEST_F(CrashNotice, FirstCrashSendsOneNoticeThenTakesTheDefaultAction) {
  struct Case {
    Crash how;
    int signal;
  };
  for (const Case& c : {Case{Crash::kBadAddress, SIGSEGV}, Case{Crash::kBusError, SIGBUS},
                        Case{Crash::kTrap, SIGILL}, Case{Crash::kFloatingPoint, SIGFPE},
                        Case{Crash::kAbort, SIGABRT}, Case{Crash::kStackOverflow, SIGSEGV}}) {
    Ending end = InChild([&] {
      if (!InstallCrashNotice()) _exit(97);
      CrashNow(c.how);
    });
    EXPECT_TRUE(end.signaled) << c.signal << " ended with " << end.code;
    EXPECT_EQ(end.code, c.signal);
    std::vector<std::vector<uint8_t>> received = organizer_.Received();
    ASSERT_EQ(received.size(), 1u) << c.signal;
    EXPECT_EQ(received[0], kNotice);
  }
}

TEST_F(CrashNotice, SecondCrashSendsNothingAndEndsAtOnce) {
  Ending end = InChild([] {
    if (!InstallCrashNotice()) _exit(97);
    SetCrashHookForTest([](int) { raise(SIGBUS); });  // crashes again during the notice
    CrashNow(Crash::kBadAddress);
  });
  EXPECT_FALSE(end.signaled);
  // The nested signal's number counts, not the first one's: with SIGBUS as 7 the status is 135.
  EXPECT_EQ(end.code, 128 + SIGBUS);
  std::vector<std::vector<uint8_t>> received = organizer_.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], kNotice);
}

TEST_F(CrashNotice, WithoutAUsableSocketPathTheCrashStillEndsTheProcess) {
  // Empty, relative, and one character longer than sun_path. The settings still name the live
  // socket, so the empty queue at the end also shows that a bad path is not replaced by that one.
  for (const std::string& path : {std::string(), std::string("organizer"),
                                  "/" + std::string(sizeof(sockaddr_un::sun_path), 'x')}) {
    Ending end = InChild([&] {
      if (!InstallCrashNotice(path)) _exit(97);
      CrashNow(Crash::kAbort);
    });
    EXPECT_TRUE(end.signaled) << path;
    EXPECT_EQ(end.code, SIGABRT) << path;
  }
  EXPECT_TRUE(organizer_.Received().empty());
}

// The path is well formed but nothing is bound there, so the send fails and the default action
// must still follow.
TEST_F(CrashNotice, NoListenerIsNoObstacle) {
  std::string gone = home_.path() + "/nobody";
  Ending end = InChild([&] {
    if (!InstallCrashNotice(gone)) _exit(97);
    CrashNow(Crash::kBadAddress);
  });
  EXPECT_TRUE(end.signaled);
  EXPECT_EQ(end.code, SIGSEGV);
}

}  // namespace
}  // namespace crash
