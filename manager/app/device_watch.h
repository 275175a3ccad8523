// Serial devices that appear in or leave a device folder (/dev), seen with
// inotify on the message loop. Each one is told to the window as
// WM_DEVICECHANGE: arrival (0x8000) or removal complete (0x8004).
#pragma once

#include <functional>
#include <string>

#include "platform/msgloop/message_loop.h"

namespace app {

inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// ttyS<n>, ttyUSB<n> and ttyACM<n>.
bool IsSerialDeviceName(const std::string& name);

class DeviceWatch {
 public:
  // arrived hears the full path of each device that appears, before the
  // window is told.
  DeviceWatch(platform::MessageLoop& loop, platform::Hwnd target,
              std::function<void(const std::string& path)> arrived);
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // False, with why, when the folder cannot be watched.
  bool Start(const std::string& folder, std::string& why);
  bool watching() const { return fd_ >= 0; }

 private:
  void OnReadable();
  void Stop();

  platform::MessageLoop& loop_;
  platform::Hwnd target_;
  std::function<void(const std::string&)> arrived_;
  std::string folder_;
  int fd_ = -1;
  uint32_t watch_ = 0;
};

}  // namespace app
