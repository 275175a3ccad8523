// The per-user settings store in place of the registry: keys are paths such
// as "Software\\Quorvane\\Ostra Desktop\\Tandry Manager" (either separator,
// matched regardless of case), values are named (names match regardless of
// case too) and typed (text or 32-bit number). An absent value and an empty
// text are told apart. Every change re-reads the file under a lock, so that
// other processes' changes are kept, and saves it at once, atomically, to
// settings.ini in ConfigDir() (UpdateFileLocked: a lock not had within five
// seconds fails the change). Reads answer from memory: Reload shows other
// processes' changes. A file larger than kMaxSettingsFileBytes, or not a
// regular file, is neither read nor replaced. Opening a store sweeps away the temporary files
// of crashed writes. The file's form is in settings_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace settings {
struct Model;
}

// Far above any real store.
inline constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

// The suite's key for the current user and its sections.
inline constexpr const char* kSuiteKey = "Software\\Quorvane\\Ostra Desktop";

class SettingsStore {
 public:
  // The store of the current user (reloaded when TANDRY_HOME changes).
  static SettingsStore& ForCurrentUser();
  explicit SettingsStore(std::string filePath);

  std::optional<std::string> GetText(const std::string& key, const std::string& name) const;
  std::optional<uint32_t> GetNumber(const std::string& key, const std::string& name) const;
  // Convenience forms with a default for an absent value (or one of the other type).
  std::string GetText(const std::string& key, const std::string& name,
                      const std::string& def) const;
  uint32_t GetNumber(const std::string& key, const std::string& name, uint32_t def) const;

  bool SetText(const std::string& key, const std::string& name, const std::string& value);
  bool SetNumber(const std::string& key, const std::string& name, uint32_t value);
  // False (errno ENOENT) when there was nothing to delete. A deleted key
  // takes its sub-keys with it; its parent stays. The root is not deleted.
  bool DeleteValue(const std::string& key, const std::string& name);
  bool DeleteKey(const std::string& key);

  bool KeyExists(const std::string& key) const;
  std::vector<std::string> ValueNames(const std::string& key) const;
  std::vector<std::string> SubKeys(const std::string& key) const;

  // Re-read the file (another process may have changed it). False when it
  // exists but cannot be read; a missing file is an empty store.
  bool Reload();
  const std::string& filePath() const;

 private:
  struct Data;
  // Re-reads the file, applies the change and saves; memory then holds what
  // was saved, or after a failure what was read. A change that returns false
  // saves nothing.
  bool Change(const std::function<bool(settings::Model&)>& change);
  std::string path_;
  std::shared_ptr<Data> data_;
};

}  // namespace platform
