// The graphical front-end on a real X server (Xvfb, started here on a free
// display): the tray icon shown, and a whole session of the real tandry
// with the Qt front-end loaded. Skipped where Xvfb is not installed.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/ui/front_end.h"
#include "platform/ui/tray.h"
#include "platform/ui_qt/qt_front_end.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
// Debian's x11-utils: lets the test see the program's own windows.
constexpr const char* kXwininfo = "/usr/bin/xwininfo";

bool Accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// An X server of the test's own, on the first display nobody holds.
class Xvfb {
 public:
  Xvfb() {
    if (access(kXvfb, X_OK) != 0) return;
    for (int n = 90; n < 190 && pid_ <= 0; ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
      const std::string display = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(kXvfb, kXvfb, display.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (e2e::WaitUntil([&] { return Accepts(socket) || waitpid(pid_, nullptr, WNOHANG) == pid_; },
                         10) &&
          Accepts(socket)) {
        display_ = display;
      } else {
        Stop();  // another server took the number meanwhile: try the next
      }
    }
  }
  ~Xvfb() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
};

class QtSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  Xvfb xvfb;
};

class TrayOwner : public platform::Window {
 public:
  ~TrayOwner() override { Destroy(); }
};

TEST_F(QtSmoke, TrayIconShowsOnTheDisplay) {
  static int argc = 1;
  static char name[] = "qt_smoke_test";
  static char* argv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  {
    platform::MessageLoop loop;
    platform::ui_qt::QtFrontEnd frontEnd(loop);
    platform::ui::SetFrontEnd(&frontEnd);
    TrayOwner owner;
    ASSERT_NE(owner.Create("TrayOwner", ""), 0u);
    platform::ui::NotifyIconData data{.hwnd = owner.hwnd(),
                                      .id = 1,
                                      .flags = platform::ui::NIF_ICON | platform::ui::NIF_TIP,
                                      .callbackMessage = 0,
                                      .icon = 128,
                                      .tip = "Tandry Manager"};
    ASSERT_TRUE(platform::ui::ShellNotifyIcon(platform::ui::NIM_ADD, data));
    loop.RunOnce(100);
    QSystemTrayIcon* icon = frontEnd.TrayIconOf(owner.hwnd(), 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), "Tandry Manager");
    ASSERT_TRUE(platform::ui::ShellNotifyIcon(platform::ui::NIM_DELETE, data));
    platform::ui::SetFrontEnd(nullptr);
  }
}

// Whether the process has the library mapped.
bool Maps(pid_t pid, const std::string& library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

// What xwininfo says of the map state of the window with that title on the
// display ("IsViewable" for one shown), "none" when there is no such window.
std::string MapStateOf(const std::string& display, const std::string& title) {
  const std::string command =
      std::string(kXwininfo) + " -display " + display + " -name '" + title + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "none";
  std::string state = "none";
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    const std::string text = line;
    const size_t at = text.find("Map State: ");
    if (at != std::string::npos) state = text.substr(at + 11, text.find('\n') - at - 11);
  }
  pclose(out);
  return state;
}

TEST_F(QtSmoke, WholeSessionThroughTheGraphicalFrontEnd) {
  testsupport::TempHome home;
  handheld::Model model;
  e2e::FillModel(model);
  {
    CUserMgr users;
    users.Load(platform::DataDir());
    ASSERT_EQ(users.AddUser(std::make_unique<CUser>(model.userName, model.userId)), kUserMgrOk);
    ASSERT_EQ(users.Save(), kUserMgrOk);
  }
  ASSERT_TRUE(e2e::UseNetworkOnly());
  setenv("TANDRY_FRONT_END", "qt", 1);
  unsetenv("QT_QPA_PLATFORM");  // tandry finds the display by itself
  e2e::TandryProcess tandry;
  ASSERT_TRUE(tandry.Start({}, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << tandry.Stderr();
  EXPECT_TRUE(Maps(tandry.pid(), "libtandry_ui_qt.so")) << tandry.Stderr();
  // The headless front-end writes its boxes to standard error; this one shows them.
  EXPECT_EQ(tandry.Stderr().find("ui: "), std::string::npos) << tandry.Stderr();

  e2e::WatchedLayer watched(model);
  // Once the handheld hears the session's end, before it answers: the
  // session still runs, its progress window on the display.
  const bool canLook = access(kXwininfo, X_OK) == 0;
  std::string progressState;  // the link's thread writes it; read after Join
  handheld::CommandHandler commands = watched.Handler();
  const std::string display = xvfb.display();
  handheld::CommandHandler looking = [&, commands](const handheld::Bytes& request) {
    handheld::Bytes reply = commands(request);
    if (canLook && progressState.empty() && model.syncEnded)
      progressState = MapStateOf(display, "Tandry Progress");
    return reply;
  };
  handheld::TcpHandheldOptions options;
  options.ioTimeoutMs = e2e::kSessionSeconds * 1000;
  handheld::TcpHandheld link(looking, options);
  ASSERT_TRUE(link.ConnectTo("127.0.0.1", e2e::kTandryTcpPort));
  link.Start();
  const bool ended = watched.WaitSyncEnded();
  if (!ended) link.Stop();
  const handheld::TcpHandheldReport report = link.Join();
  ASSERT_TRUE(ended) << report.end << "\n" << tandry.Stderr();
  EXPECT_EQ(model.endStatus, 0);
  EXPECT_NE(model.log.find("---Identifying handheld user---"), std::string::npos) << model.log;
  if (canLook) {
    EXPECT_EQ(progressState, "IsViewable") << "the progress window during the session";
  } else {
    std::cout << "xwininfo (Debian's x11-utils) is not installed: the progress window is not "
                 "looked for\n";
  }
  EXPECT_TRUE(tandry.Running()) << tandry.Stderr();
  EXPECT_EQ(tandry.Stop(), std::optional<int>(0)) << tandry.Stderr();
  unsetenv("TANDRY_FRONT_END");
}

}  // namespace
