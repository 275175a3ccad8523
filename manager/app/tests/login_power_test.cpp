// Suspend and resume from the login manager: its sleep signal on a bus of the
// test's own (a dbus-daemon started for it), read on the message loop.
#include "manager/app/login_power.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/app/tests/app_test_support.h"

// Sends sleep signals over a real bus and checks the power events that come out. PrivateBus starts
// the daemon and hands out connections, Emit sends the signal on one of them, and the watch under
// test turns what it accepts into events on the message loop. The watch is started before anything
// is emitted, since the bus does not keep a signal for later listeners. The tests that need the
// daemon are skipped where it cannot be started.
extern char** environ;

namespace apptest {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// A private session bus for one test, gone with the object.
class PrivateBus {
 public:
  // A missing daemon, pipe or process leaves address_ empty, which the fixture takes as its reason
  // to skip.
  PrivateBus() {
    if (access(kDaemon, X_OK) != 0) return;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(kDaemon), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
    if (posix_spawn(&pid_, kDaemon, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end: otherwise the read below would never see end of file if
    // the daemon died before printing its address.
    close(out[1]);
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
  }
  ~PrivateBus() {
    // Without a child pid_ is -1, and kill with -1 would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

  // A client connection of its own; named, it may own a well-known name.
  sd_bus* Connect(const char* name = nullptr) const {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    // The client flag makes the start register with the bus, which a name request needs. On
    // failure the half-made connection is released here; on success the caller owns it.
    if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 || (name && sd_bus_request_name(bus, name, 0) < 0)) {
      sd_bus_unref(bus);
      return nullptr;
    }
    return bus;
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

using BusPtr = std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)>;

bool Emit(sd_bus* bus, const char* signature, int value) {
  // Just the first letter of signature counts: with 'b' the value goes out as the boolean, with
  // anything else the text "yes" is sent and value is ignored.
  const int r =
      signature[0] == 'b'
          ? sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "b", value)
          : sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "s", "yes");
  return r >= 0 && sd_bus_flush(bus) >= 0;
}

// Done once the bus has routed what the connection sent before.
bool RoundTrip(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  // The bus handles one connection's messages in order, so a reply to this call means the signal
  // sent before it has been dealt with.
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
  sd_bus_message_unref(reply);
  return r >= 0;
}

class LoginPowerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (bus_.address().empty()) GTEST_SKIP() << "no dbus-daemon to start a private bus with";
  }
  PrivateBus bus_;
};

TEST(SleepSignal, TrueAsksToSuspendAndFalseResumes) {
  EXPECT_EQ(app::PowerEventOfSleepSignal(true), app::PBT_APMQUERYSUSPEND);
  EXPECT_EQ(app::PowerEventOfSleepSignal(false), app::PBT_APMRESUMESUSPEND);
}

TEST(SleepSignal, WithoutABusNothingIsWatched) {
  platform::MessageLoop loop;
  app::LoginPowerWatch watch(loop, [](uint32_t) { ADD_FAILURE(); });
  std::string why;
  EXPECT_FALSE(watch.Start(why, "unix:path=/nonexistent/tandry-bus"));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(watch.listening());
}

TEST_F(LoginPowerTest, OnlyTheLoginManagersWellFormedSignalsArrive) {
  std::vector<uint32_t> events;
  app::LoginPowerWatch watch(loop_, [&](uint32_t event) { events.push_back(event); });
  std::string why;
  ASSERT_TRUE(watch.Start(why, bus_.address())) << why;
  BusPtr login(bus_.Connect("org.freedesktop.login1"), sd_bus_flush_close_unref);
  BusPtr stranger(bus_.Connect(), sd_bus_flush_close_unref);
  ASSERT_TRUE(login && stranger);

  // Another program's signal of the same name, and one with a wrong argument.
  ASSERT_TRUE(Emit(stranger.get(), "b", 1));
  // Settles the order between two connections: had the watch taken the stranger's signal, it would
  // come first and events would be suspend, suspend instead of suspend, resume.
  ASSERT_TRUE(RoundTrip(stranger.get()));
  ASSERT_TRUE(Emit(login.get(), "s", 0));
  ASSERT_TRUE(Emit(login.get(), "b", 1));
  ASSERT_TRUE(Emit(login.get(), "b", 0));
  for (int i = 0; i < 100 && events.size() < 2; ++i) loop_.RunOnce(50);
  EXPECT_EQ(events, (std::vector<uint32_t>{app::PBT_APMQUERYSUSPEND, app::PBT_APMRESUMESUSPEND}));
}

TEST_F(LoginPowerTest, TheRunningManagerClosesItsTransportsForSleepAndOpensThemAfter) {
  settings().SetNumber(managerKey(), "Local", 1);
  loginBus_ = bus_.address();
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  ASSERT_NE(app.directTransport(), nullptr);
  BusPtr login(bus_.Connect("org.freedesktop.login1"), sd_bus_flush_close_unref);
  ASSERT_TRUE(login);

  ASSERT_TRUE(Emit(login.get(), "b", 1));
  for (int i = 0; i < 100 && app.directTransport() != nullptr; ++i) loop_.RunOnce(50);
  EXPECT_EQ(app.directTransport(), nullptr);
  // Sent after the closing was seen, so the loop below cannot be satisfied by the transport that
  // was open before the sleep.
  ASSERT_TRUE(Emit(login.get(), "b", 0));
  for (int i = 0; i < 100 && app.directTransport() == nullptr; ++i) loop_.RunOnce(50);
  EXPECT_NE(app.directTransport(), nullptr);
}

}  // namespace
}  // namespace apptest
