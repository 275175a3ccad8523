// CRegistryReader: reads text values of the registry, which here is the
// settings store (platform/settings). The current user's root maps onto
// the current user's store, with the same key paths and value names; the
// store has no other roots, so keys under them never open. The host
// answers as Windows NT does (platform id 2): keys open with full access,
// and there is no Win32s path. A text value is a string value (REG_SZ); a
// number is of another type. No key stays open between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform {
class SettingsStore;
}

namespace tandry {

// A root or a key the reader opened; 0 is none.
using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// Names and texts longer than this (a terminator included) are not read.
inline constexpr size_t kRegistryBufferBytes = 260;

class CRegistryReader {
 public:
  explicit CRegistryReader(HKEY root);
  // Reads store as the current user's (tests).
  CRegistryReader(HKEY root, platform::SettingsStore& store);
  virtual ~CRegistryReader() = default;

  // -1 when the version is unknown, else 0 Win32s, 1 Windows 95, 2 Windows NT.
  int platformId() const { return platformId_; }

  // The key below the root, or 0 when it does not open. Close it with CloseKey.
  HKEY OpenKey(const std::string& subkey);
  // True when the key was one this reader opened and is now closed.
  bool CloseKey(HKEY key);
  // The text value valueName of subkey ("" names the key's default value).
  // False, leaving out as it was, when it is missing, not a text, or longer
  // than the buffer.
  bool QueryString(const std::string& subkey, const std::string& valueName, std::string& out);
  // The text values of one key, one a call, in the key's order; values of
  // other types are passed over. A name or text too long for the buffer ends
  // the enumeration. False when there is none (more).
  bool FirstStringValue(const std::string& subkey, std::string& name, std::string& data);
  bool NextStringValue(std::string& name, std::string& data);

 private:
  // The text value at index or after it, moving the index past it; false at
  // the end or at a value too long.
  bool ScanFrom(const std::string& path, std::string& name, std::string& data);
  void EndEnumeration();

  int platformId_ = -1;
  HKEY root_;
  platform::SettingsStore* store_;    // null: the current user's, looked up at each call
  std::map<HKEY, std::string> open_;  // open key -> its path
  HKEY lastKey_ = 0;
  int index_ = -1;  // -1: no enumeration
  std::string path_;
};

}  // namespace tandry
