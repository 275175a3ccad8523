/*
 * Turns the login manager's sleep signal into power event codes. Start opens a bus connection,
 * adds the match and puts the connection's descriptor on the message loop. When the descriptor
 * becomes readable, OnReadable dispatches to OnSleepSignal, which passes the boolean to Heard and
 * so to the callback. Stop undoes Start and may be called in any state.
 */
#include "manager/app/login_power.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include "manager/app/tandry_app.h"
#include "platform/text/format.h"

namespace app {
namespace {

int OnSleepSignal(sd_bus_message* message, void* watch, sd_bus_error* /*error*/) {
  int goingToSleep = 0;
  // Anything but one boolean is not the signal.
  if (sd_bus_message_read(message, "b", &goingToSleep) < 0) return 0;
  static_cast<LoginPowerWatch*>(watch)->Heard(goingToSleep != 0);
  return 0;
}

}  // namespace

uint32_t PowerEventOfSleepSignal(bool goingToSleep) {
  return goingToSleep ? PBT_APMQUERYSUSPEND : PBT_APMRESUMESUSPEND;
}

LoginPowerWatch::LoginPowerWatch(platform::MessageLoop& loop,
                                 std::function<void(uint32_t event)> onEvent)
    : loop_(loop), onEvent_(std::move(onEvent)) {}

LoginPowerWatch::~LoginPowerWatch() {
  Stop();
}

bool LoginPowerWatch::Start(std::string& why, const std::string& busAddress) {
  // A repeated Start drops the earlier connection first, so one object never holds two.
  Stop();
  int r = 0;
  if (busAddress.empty()) {
    r = sd_bus_open_system(&bus_);
  } else if ((r = sd_bus_new(&bus_)) >= 0 &&
             (r = sd_bus_set_address(bus_, busAddress.c_str())) >= 0 &&
             (r = sd_bus_set_bus_client(bus_, 1)) >= 0) {
    r = sd_bus_start(bus_);
  }
  if (r >= 0) {
    r = sd_bus_match_signal(bus_, &match_, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &OnSleepSignal,
                            this);
  }
  // A negative r stands in for the descriptor, so a single test catches a failed open, match or
  // descriptor, and -fd is the errno value for the text.
  const int fd = r >= 0 ? sd_bus_get_fd(bus_) : r;
  if (fd < 0) {
    why = platform::FormatPrintf("no system bus: %s", std::strerror(-fd));
    Stop();
    return false;
  }
  watch_ = loop_.WatchFd(fd, platform::FD_READ, [this](int, uint32_t) { OnReadable(); });
  // What came with the match's answer waits in the connection already.
  OnReadable();
  return true;
}

void LoginPowerWatch::Stop() {
  // The loop lets go of the descriptor before the bus closes it. Both unref calls return null,
  // which leaves a second Stop nothing to do.
  if (watch_ != 0) loop_.UnwatchFd(watch_);
  watch_ = 0;
  match_ = sd_bus_slot_unref(match_);
  bus_ = sd_bus_flush_close_unref(bus_);
}

void LoginPowerWatch::OnReadable() {
  // sd_bus_process handles at most one message a call, so it is repeated until it reports 0,
  // nothing left.
  while (bus_ != nullptr) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r == 0) return;
    if (r < 0) {
      // The bus went away: nothing more will come.
      Stop();
      return;
    }
  }
}

void LoginPowerWatch::Heard(bool goingToSleep) {
  if (onEvent_) onEvent_(PowerEventOfSleepSignal(goingToSleep));
}

}  // namespace app
