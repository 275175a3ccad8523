/*
 * Wraps the dynamic loader: a handle from OpenPlugin serves PluginSymbol for lookups and ends in
 * ClosePlugin, and both of these accept null.
 */
#include "manager/conduits/plugin_module.h"

#include <dlfcn.h>

#include "platform/files/paths.h"

namespace conduits {

void* OpenPlugin(const std::string& fileName, std::string* error) {
  if (fileName.empty() || fileName.find('/') != std::string::npos) {
    if (error) *error = "not a plain file name";
    return nullptr;
  }
  const std::string path = platform::JoinPath(platform::PluginDir(), fileName);
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a run; RTLD_LOCAL
  // keeps the library's symbols out of later libraries' lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error) {
    const char* why = dlerror();
    *error = why ? why : "dlopen failed";
  }
  return handle;
}

void ClosePlugin(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

void* PluginSymbol(void* handle, const char* name) {
  return handle ? dlsym(handle, name) : nullptr;
}

}  // namespace conduits
