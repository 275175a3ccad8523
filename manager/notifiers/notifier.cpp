/*
 * Ties one configured path to a shared library and guards a single dlopen handle for it. That
 * handle steers the object: loading is turned down while it is set, and notifying or freeing gives
 * 0 while it is null, so a load comes first and a freed object may be loaded again. The path is
 * checked at load time, not on construction.
 */
#include "manager/notifiers/notifier.h"

#include <dlfcn.h>

#include <string_view>
#include <utility>

#include "platform/files/paths.h"

namespace notifiers {

namespace {
// A lone "/" stays, so the root folder never becomes empty text.
std::string_view WithoutTrailingSlashes(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}
}  // namespace

CNotifier::CNotifier(int index, std::string path, RefusalSink refused)
    : index_(index), path_(std::move(path)), refused_(std::move(refused)) {}

CNotifier::~CNotifier() {
  FreeNotifier();
}

std::optional<std::string> CNotifier::PluginFile(const std::string& path) {
  const std::string file = platform::NormalizeSeparators(path);
  if (file.empty() || file.back() == '/') return std::nullopt;
  const size_t slash = file.rfind('/');
  const std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  const std::string plugins = platform::PluginDir();
  if (slash == std::string::npos) return platform::JoinPath(plugins, name);
  // Compared as written: "..", "." or a link in the folder part never match.
  const std::string_view folder(file.data(), slash == 0 ? 1 : slash);
  if (WithoutTrailingSlashes(folder) != WithoutTrailingSlashes(plugins)) return std::nullopt;
  return file;
}

bool CNotifier::LoadNotifier() {
  if (module_ != nullptr || path_.empty()) return false;
  const std::optional<std::string> file = PluginFile(path_);
  if (!file) {
    if (refused_) refused_(path_);
    return false;
  }
  // RTLD_NOW makes unresolved functions fail here instead of in a later call; RTLD_LOCAL keeps one
  // library's TD_Notify out of the symbol lookup of the others.
  module_ = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
  return module_ != nullptr;
}

int32_t CNotifier::Notify(int32_t code, int32_t argument) {
  if (module_ == nullptr) return 0;
  auto* notify = reinterpret_cast<TdNotifyFn>(dlsym(module_, kNotifyEntryPoint));
  if (notify == nullptr) return 0;
  return notify(code, argument);
}

int CNotifier::FreeNotifier() {
  if (module_ == nullptr) return 0;
  const int freed = dlclose(module_) == 0 ? 1 : 0;
  // Dropped even when dlclose fails, so the destructor cannot close the same handle twice.
  module_ = nullptr;
  return freed;
}

}  // namespace notifiers
