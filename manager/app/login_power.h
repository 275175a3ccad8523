// Suspend and resume as the login manager tells them: its PrepareForSleep
// signal on the system bus, true before the machine sleeps and false once it
// woke, read on the message loop (the bus connection's descriptor is one of
// its watches). Each one becomes the power broadcast of the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/msgloop/message_loop.h"

struct sd_bus;
struct sd_bus_slot;

namespace app {

// PBT_APMQUERYSUSPEND for the signal's true, PBT_APMRESUMESUSPEND for false.
uint32_t PowerEventOfSleepSignal(bool goingToSleep);

class LoginPowerWatch {
 public:
  LoginPowerWatch(platform::MessageLoop& loop, std::function<void(uint32_t event)> onEvent);
  ~LoginPowerWatch();
  LoginPowerWatch(const LoginPowerWatch&) = delete;
  LoginPowerWatch& operator=(const LoginPowerWatch&) = delete;

  // Listens on the system bus, or on the bus at busAddress (tests). False,
  // with why, when there is no bus to listen on.
  bool Start(std::string& why, const std::string& busAddress = {});
  bool listening() const { return bus_ != nullptr; }
  // The signal's argument, as read off the bus.
  void Heard(bool goingToSleep);

 private:
  void OnReadable();
  void Stop();

  platform::MessageLoop& loop_;
  std::function<void(uint32_t)> onEvent_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* match_ = nullptr;
  uint32_t watch_ = 0;
};

}  // namespace app
