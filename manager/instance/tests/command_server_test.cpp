/*
 * Runs the command server and the client against real sockets in temporary folders. The fixture
 * serves on the test's own thread while the blocking client side runs on another, and its handler
 * and log function record what reached them. Tests outside the fixture cover which paths Listen
 * accepts and, when run as root, a forked child that acts as another user. Those build their
 * socket by hand, because Listen would make it unreachable for the child.
 */
#include "manager/instance/command_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "manager/instance/command_client.h"
#include "manager/instance/tests/socket_test_util.h"
#include "tests/support/temp_home.h"

namespace instance {
namespace {

namespace fs = std::filesystem;
using instance_test::Bytes;
using instance_test::Exchange;
using instance_test::Exchanged;
using instance_test::Request;
using instance_test::RunUntil;

// Time stands still unless a test moves it, so connections expire only when a test wants them to.
class ManualClock : public platform::Clock {
 public:
  uint64_t NowMs() override { return now; }
  uint64_t now = 1000;
};

class CommandServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<CommandServer>(
        loop_, [this](const std::string& text) { logged_.push_back(text); });
    server_->SetHandler([this](const ManagerMessage& m) {
      seen_.push_back(m);
      // Other codes are answered with ten times their value, so an answer shows which request it
      // belongs to.
      return m.wParam == MGRCMD_PING ? int32_t(WM_MANAGER_COMMAND) : int32_t(m.wParam) * 10;
    });
    std::string why;
    ASSERT_TRUE(server_->Listen(path_, why)) << why;
  }

  // Exchanges on another thread while the loop serves.
  Exchanged Serve(const Bytes& bytes) {
    // The exchange waits for its answer, so it needs another thread while the loop runs here. The
    // handler and the log function run on this thread, so seen_ and logged_ need no lock.
    auto result = std::async(std::launch::async, [&] { return Exchange(path_, bytes); });
    RunUntil(loop_,
             [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : logged_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // The order of the members matters: the path is built from home_, the loop uses the clock and
  // the server uses the loop, and destruction runs in reverse.
  testsupport::TempHome home_;
  ManualClock clock_;
  platform::MessageLoop loop_{&clock_};
  std::string path_ = home_.path() + "/TandryMutex.socket";
  std::unique_ptr<CommandServer> server_;
  std::vector<ManagerMessage> seen_;
  std::vector<std::string> logged_;
};

TEST_F(CommandServerTest, EachRequestReachesTheHandlerAndItsAnswerComesBack) {
  struct stat st {};
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Exchanged ping = Serve(Request(0));
  ASSERT_TRUE(ping.answer);
  // 0xBEC5 comes back with its low byte first.
  EXPECT_EQ(*ping.answer, (Bytes{0xC5, 0xBE, 0x00, 0x00}));
  // The last two arguments are the low bytes of lParam: 00 01 is 256. The code 4 is answered with
  // 40.
  Exchanged custom = Serve(Request(4, 0, 0x00, 0x01));
  ASSERT_TRUE(custom.answer);
  EXPECT_EQ(*custom.answer, (Bytes{40, 0, 0, 0}));
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].message, WM_MANAGER_COMMAND);
  EXPECT_EQ(seen_[0].wParam, 0u);
  EXPECT_EQ(seen_[0].lParam, 0);
  EXPECT_EQ(seen_[1].wParam, 4u);
  EXPECT_EQ(seen_[1].lParam, 256);

  // The client side of the same exchange.
  auto answer = std::async(std::launch::async,
                           [&] { return SendManagerCommand(path_, MGRCMD_SETUP, 0, 5000); });
  RunUntil(loop_,
           [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  // MGRCMD_SETUP is 5, so the handler's answer is 50.
  EXPECT_EQ(answer.get(), 50);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(CommandServerTest, MalformedRequestsGetNoAnswerAndAreLogged) {
  struct Case {
    Bytes bytes;
    const char* logged;
  };
  // The cases are one byte short, one byte long, the right size with a wrong message, and far more
  // than the buffer holds. The last can report 200 only if the server learns the full packet size.
  for (const Case& c : {
           Case{{0xC5, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "refused a request of 11 bytes"},
           Case{{0xC5, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "refused a request of 13 bytes"},
           Case{{0xC4, 0xBE, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "refused message 0xBEC4"},
           Case{Bytes(200, 0xC5), "refused a request of 200 bytes"},
       }) {
    Exchanged e = Serve(c.bytes);
    EXPECT_TRUE(e.connected);
    EXPECT_FALSE(e.answer) << c.logged;
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
  Exchanged silent = Serve({});  // connects and goes without a word
  EXPECT_FALSE(silent.answer);
  EXPECT_TRUE(seen_.empty());
  // Bad requests close their own connection only, and the server goes on.
  EXPECT_TRUE(Serve(Request(0)).answer);  // still serving
}

TEST_F(CommandServerTest, PeersOfAnotherUidAreRefusedAndLogged) {
  server_->SetPeerUidForTest(geteuid() + 1);  // this process now counts as a stranger
  Exchanged e = Serve(Request(0));
  // The system completes the connection before the server accepts it, so a refused peer sees it
  // open and then close without an answer.
  EXPECT_TRUE(e.connected);
  EXPECT_FALSE(e.answer);
  EXPECT_TRUE(seen_.empty());
  // The log names the peer's real uid, not the one the server was told to expect.
  EXPECT_TRUE(Logged("refused a command from uid " + std::to_string(geteuid()))) << logged_.size();
}

TEST_F(CommandServerTest, IdleConnectionsCannotCrowdOutTheOthersForLong) {
  std::vector<int> idle;
  for (size_t i = 0; i < CommandServer::kMaxPending; ++i) {
    idle.push_back(instance_test::Connect(path_));
    ASSERT_GE(idle.back(), 0);
  }
  // The connections succeed while still waiting to be accepted. These rounds let the server admit
  // all eight before the next client comes.
  for (int i = 0; i < 5; ++i) loop_.RunOnce(10);
  EXPECT_FALSE(Serve(Request(0)).answer);
  EXPECT_TRUE(Logged("too many connections"));

  // The idle connections were admitted at 1000, so at 11000 they have waited exactly 10000 ms,
  // which is just enough to be dropped.
  clock_.now += CommandServer::kPendingTimeoutMs;
  EXPECT_TRUE(Serve(Request(0)).answer);
  uint8_t byte;
  // A result of 0 means the other end has closed; a connection still open would give -1 here.
  EXPECT_EQ(recv(idle[0], &byte, 1, MSG_DONTWAIT), 0);  // dropped by the server
  for (int fd : idle) close(fd);
}

TEST_F(CommandServerTest, AHandlerThatPumpsTheLoopServesRequestsMeanwhile) {
  // The future lives outside the handler, because its result is read after the outer request has
  // been answered.
  std::future<Exchanged> inner;
  server_->SetHandler([&](const ManagerMessage& m) -> int32_t {
    // The nested request is a ping and ends here; without this branch each request would start
    // another.
    if (m.wParam == MGRCMD_PING) return WM_MANAGER_COMMAND;
    // A dialog: the loop runs on while it is open.
    inner = std::async(std::launch::async, [&] { return Exchange(path_, Request(0)); });
    // The inner request can only be served if the outer connection no longer occupies the server
    // while its handler runs.
    RunUntil(loop_,
             [&] { return inner.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return 77;
  });
  Exchanged outer = Serve(Request(MGRCMD_CUSTOM));
  ASSERT_TRUE(outer.answer);
  EXPECT_EQ(*outer.answer, (Bytes{77, 0, 0, 0}));
  Exchanged nested = inner.get();
  ASSERT_TRUE(nested.answer);
  EXPECT_EQ(*nested.answer, (Bytes{0xC5, 0xBE, 0, 0}));
}

TEST_F(CommandServerTest, AHandlerMayEndTheServer) {
  server_->SetHandler([&](const ManagerMessage&) {
    // This destroys the server while OnRequest is still calling the handler. The answer below
    // arrives only because OnRequest works on with its own copy of the handler and its own
    // descriptor.
    server_.reset();  // the exit command closes the program
    return int32_t(1);
  });
  Exchanged e = Serve(Request(MGRCMD_EXIT));
  ASSERT_TRUE(e.answer);
  EXPECT_EQ(*e.answer, (Bytes{1, 0, 0, 0}));
  // symlink_status does not follow links, so even a dangling link left at the path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));  // its socket went with it
}

// Binds without listening and returns a descriptor the caller must close, or -1. Closing it leaves
// the socket file behind, which the stale case relies on.
int BindSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and the last byte is left alone, so the path stays terminated even when
  // it is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(CommandServerListen, AStaleSocketOfOursIsReplacedAnythingElseIsLeftAlone) {
  testsupport::TempHome home;
  platform::MessageLoop loop;
  const std::string base = home.path();
  close(BindSocket(base + "/stale"));  // left behind, as by a crash
  ASSERT_TRUE(fs::is_socket(base + "/stale"));
  std::ofstream(base + "/file") << "mine";
  fs::create_symlink(base + "/stale", base + "/link");
  fs::create_directory(base + "/folder");

  std::string why;
  CommandServer server(loop, [](const std::string&) {});
  EXPECT_TRUE(server.Listen(base + "/stale", why)) << why;
  // The first of these calls stops the server and so removes the stale socket, which leaves the
  // link pointing at nothing. It must still be refused, as the link itself is what counts.
  for (const char* name : {"file", "link", "folder"}) {
    EXPECT_FALSE(server.Listen(base + "/" + name, why)) << name;
    EXPECT_NE(why.find("is not a socket of ours"), std::string::npos) << why;
  }
  // The file still holds the four bytes of "mine".
  EXPECT_EQ(fs::file_size(base + "/file"), 4u);
  EXPECT_TRUE(fs::is_symlink(base + "/link"));
  EXPECT_TRUE(fs::is_directory(base + "/folder"));
  // Two hundred characters do not fit into sun_path, so this is refused before the disk is
  // touched.
  EXPECT_FALSE(server.Listen(base + "/" + std::string(200, 'x'), why));
  // Each Listen stops the server before it checks the new path, so the failures leave it stopped.
  EXPECT_FALSE(server.listening());
}

// A socket that another user can reach, in a folder open to all, so that the
// peer check itself (not the folder) is what turns a stranger away.
std::string OpenSocketFolder() {
  std::string base = fs::temp_directory_path() / "tandry-open-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so base then holds the real path.
  if (mkdtemp(base.data()) == nullptr) return {};
  // mkdtemp makes the folder for its owner only, so it has to be opened up afterwards.
  chmod(base.c_str(), 0777);
  return base;
}

int ListenOpenly(const std::string& path) {
  int fd = BindSocket(path);
  // Connecting needs write permission on the socket file, hence 0666. The socket is non-blocking
  // because the server accepts until nothing is waiting.
  if (fd >= 0 && (chmod(path.c_str(), 0666) != 0 || listen(fd, 4) != 0 ||
                  fcntl(fd, F_SETFL, O_NONBLOCK) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Serves as both the user and the group of the child.
constexpr uid_t kNobody = 65534;

TEST(CommandServerPeers, AProcessOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  std::string folder = OpenSocketFolder();
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "/socket";
  platform::MessageLoop loop;
  std::vector<std::string> logged;
  int calls = 0;
  CommandServer server(loop, [&](const std::string& text) { logged.push_back(text); });
  server.SetHandler([&](const ManagerMessage&) { return int32_t(++calls); });
  int fd = ListenOpenly(path);
  ASSERT_GE(fd, 0);
  // Listen is passed over here because it would narrow the socket to 0600, and the child could not
  // even connect.
  server.ServeListeningSocket(fd);

  pid_t child = fork();
  if (child == 0) {
    // The group changes first, because after setuid the child no longer has the right to change
    // it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    Exchanged e = Exchange(path, Request(0));
    // The child reports through its exit code, as its own expectations would not reach the parent.
    // _exit skips the test program's clean-up in the copy.
    _exit(!e.connected ? 3 : e.answer ? 1 : 0);
  }
  int status = -1;
  // WNOHANG keeps the loop turning while the child runs; a blocking wait would leave the child's
  // connection unserved.
  RunUntil(loop, [&] { return waitpid(child, &status, WNOHANG) == child; });
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: no setuid, 3: could not connect";
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("refused a command from uid 65534"), std::string::npos) << logged[0];
  fs::remove_all(folder);
}

TEST(CommandClient, ListenerOfAnotherUserIsNotTold) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  std::string folder = OpenSocketFolder();
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "/socket";
  // The child writes one byte into this pipe once it listens, so the client does not try to
  // connect too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int listening = ListenOpenly(path);
    if (listening < 0) _exit(3);
    char r = 'r';
    if (write(ready[1], &r, 1) != 1) _exit(4);
    // Answers like a manager would, so only the client's own check can stop it.
    for (;;) {
      pollfd p{listening, POLLIN, 0};
      // The listening socket is non-blocking, so poll does the waiting and accept then finds a
      // connection.
      poll(&p, 1, -1);
      int fd = accept(listening, nullptr, nullptr);
      uint8_t request[12];
      if (fd >= 0 && recv(fd, request, sizeof request, 0) == 12) {
        // This is the correct answer to a ping, 0xBEC5 with its low byte first.
        const uint8_t answer[4] = {0xC5, 0xBE, 0, 0};
        send(fd, answer, sizeof answer, MSG_NOSIGNAL);
      }
      close(fd);
    }
  }
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  // The listener can be reached and would answer well, so a null result shows that the client
  // compared the uid and stopped.
  EXPECT_EQ(SendManagerCommand(path, MGRCMD_PING, 0, 2000), std::nullopt);
  // The child loops without end, so it has to be killed, and waitpid then collects it.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  fs::remove_all(folder);
}

TEST(CommandClient, NobodyListeningIsNoAnswer) {
  testsupport::TempHome home;
  // The path is valid but has no socket, so connect fails. The second path is too long and is
  // refused before a socket is made.
  EXPECT_EQ(SendManagerCommand(home.path() + "/none", MGRCMD_PING, 0, 1000), std::nullopt);
  EXPECT_EQ(SendManagerCommand(home.path() + "/" + std::string(200, 'x'), 0, 0, 1000),
            std::nullopt);
}

}  // namespace
}  // namespace instance
