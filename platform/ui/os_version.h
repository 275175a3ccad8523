// What this host answers where a program asks which Windows it runs on.
// It behaves as Windows NT 4.0 does: the registry opens with full access,
// and no control takes the special paths of Win32s or NT 3.x.
#pragma once

namespace platform::ui {

enum : int {
  VER_PLATFORM_WIN32s = 0,
  VER_PLATFORM_WIN32_WINDOWS = 1,
  VER_PLATFORM_WIN32_NT = 2,
};

struct OsVersion {
  int platformId = VER_PLATFORM_WIN32_NT;
  int major = 4;
  int minor = 0;
};

inline OsVersion HostOsVersion() {
  return {};
}

}  // namespace platform::ui
