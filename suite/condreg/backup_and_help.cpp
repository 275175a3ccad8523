/*
 * Reads and writes two texts of the Core key, the backup conduit's file name and the help path.
 * Both getters pass what they read to one helper that turns an empty text into not found. Both
 * setters check their input and pass it to another helper that deletes the value when the text is
 * empty.
 */
#include <cerrno>
#include <string_view>

#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"
#include "suite/condreg/conduit_store.h"
#include "suite/condreg/conduits.h"
#include "suite/condreg/registry_store.h"

namespace {

// The backup file name's callers hold 261 bytes.
constexpr size_t kMaxBackupFile = 260;
constexpr size_t kMaxHelpPath = 4095;

// The arguments are checked before the text, so a null buffer or a size below 1 is a bad argument
// even when nothing is stored. On not found *size stays as the caller gave it.
int32_t Answer(std::string_view text, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return CONDREG_BAD_ARGUMENT;
  if (text.empty()) {
    buffer[0] = '\0';
    return CONDREG_NOT_FOUND;
  }
  return condreg::CopyOut(text, buffer, size);
}

int32_t Store(const char* value, std::string_view text) {
  platform::SettingsStore& store = condreg::Store();
  // Deleting a value that is not there counts as done, so clearing twice succeeds.
  bool stored = text.empty() ? store.DeleteValue(condreg::CoreKey(), value) || errno == ENOENT
                             : store.SetText(condreg::CoreKey(), value, std::string(text));
  return stored ? CONDREG_OK : CONDREG_STORE_FAILED;
}

}  // namespace

extern "C" int32_t GetBackupConduitFile(char* buffer, int32_t* size) {
  std::string file = condreg::Store().GetText(condreg::CoreKey(), condreg::kBackupConduitValue, "");
  return Answer(file, buffer, size);
}

extern "C" int32_t SetBackupConduitFile(const char* fileName) {
  std::string_view name = fileName == nullptr ? "" : fileName;
  // Null and empty skip the checks, since IsPlainName refuses an empty name while here it means
  // removal.
  if (!name.empty() && (name.size() > kMaxBackupFile || !condreg::IsPlainName(name))) {
    return CONDREG_BAD_ARGUMENT;
  }
  return Store(condreg::kBackupConduitValue, name);
}

extern "C" int32_t GetHelpBasePath(char* buffer, int32_t* size) {
  std::string path = platform::NormalizeSeparators(
      condreg::Store().GetText(condreg::CoreKey(), condreg::kHelpBasePathValue, ""));
  // Only an absolute path names the same file wherever the caller started.
  if (!path.starts_with('/')) path.clear();
  return Answer(path, buffer, size);
}

extern "C" int32_t SetHelpBasePath(const char* path) {
  std::string_view text = path == nullptr ? "" : path;
  // The check looks at the normalized form, but the text is stored as given; GetHelpBasePath
  // normalizes again when it reads.
  if (!text.empty() && (text.size() > kMaxHelpPath || text.find('\0') != std::string_view::npos ||
                        !platform::NormalizeSeparators(text).starts_with('/'))) {
    return CONDREG_BAD_ARGUMENT;
  }
  return Store(condreg::kHelpBasePathValue, text);
}
