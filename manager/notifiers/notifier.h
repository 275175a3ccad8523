// Other programs of the suite ask to be told of Tandry operations: each
// names a library of its own in the manager's settings section, and the
// manager calls that library's TD_Notify with a code and its argument.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace notifiers {

enum NotifierCode : int32_t {
  NOTIFIER_SYNC_OK = 0,       // may an operation run now? (argument 0)
  NOTIFIER_SYNC_STARTED = 1,  // an operation for the account (its id) started
  NOTIFIER_SYNC_ENDED = 2,    // it ended without a fatal result
  NOTIFIER_SYNC_FAILED = 3,   // it ended with a fatal result
  NOTIFIER_UPDATE_USER = 4,   // the user database changed (argument 0)
};

// The entry point every notifier library exports with C linkage: nonzero is
// agreed or done, 0 refused or failed.
using TdNotifyFn = int32_t (*)(int32_t code, int32_t argument);
inline constexpr const char kNotifyEntryPoint[] = "TD_Notify";

class CNotifier {
 public:
  // Told the path of a library that is not loaded because it lies outside
  // the plug-in folder.
  using RefusalSink = std::function<void(const std::string& path)>;

  CNotifier(int index, std::string path, RefusalSink refused = {});
  virtual ~CNotifier();  // frees the library
  CNotifier(const CNotifier&) = delete;
  CNotifier& operator=(const CNotifier&) = delete;

  virtual const char* GetRuntimeClass() const { return "CNotifier"; }

  // True when it loaded the library now; false when it was loaded already,
  // the path is empty or refused, or the library does not load.
  bool LoadNotifier();
  // TD_Notify's answer; 0 when not loaded or without the entry point.
  int32_t Notify(int32_t code, int32_t argument);
  // Nonzero when the library was freed; 0 when none was loaded.
  int FreeNotifier();

  bool loaded() const { return module_ != nullptr; }
  int index() const { return index_; }
  const std::string& path() const { return path_; }

  // Code is loaded only from the plug-in folder: a bare file name is taken
  // from there, and a path is taken only when its folder is that folder.
  // None for anything else.
  static std::optional<std::string> PluginFile(const std::string& path);

 private:
  void* module_ = nullptr;
  int index_;
  std::string path_;  // as the setting gives it
  RefusalSink refused_;
};

}  // namespace notifiers
