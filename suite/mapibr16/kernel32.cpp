// Kernel32.so: the registration shim of the universal thunk. UTRegister
// loads the named library from the plug-in folder ("mapibr16.DLL" is
// mapibr16.so), runs its init entry and hands back a procedure that passes
// each call to its user entry; UTUnRegister with the same module undoes it.
// One registration at a time.
#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files/paths.h"
#include "suite/mapibr16/thunk_commands.h"

#define KERNEL32_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gMutex;
void* gModule = nullptr;
void* gLibrary = nullptr;
thunk::UserProc gUserProc = nullptr;

// The library's own name only: a name with a folder in it, or "..", is not loaded.
std::string LibraryFile(std::string name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos) {
    return {};
  }
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0)
    name.resize(name.size() - 4);
  return name + ".so";
}

uint32_t Thunk32(void* buffer, uint32_t command, void**) {
  thunk::UserProc proc;
  {
    std::lock_guard lock(gMutex);
    proc = gUserProc;
  }
  return proc ? proc(buffer, command) : 0x1100;
}

}  // namespace

KERNEL32_API int32_t UTRegister(void* module, const char* library, const char* initName,
                                const char* procName, thunk::ThunkProc* thunkOut, void* callback,
                                void* buffer) {
  if (!library || !initName || !procName || !thunkOut) return 0;
  std::lock_guard lock(gMutex);
  if (gLibrary) return 0;
  std::string file = LibraryFile(library);
  if (file.empty()) {
    fprintf(stderr, "tandry thunk: refusing library name %s\n", library);
    return 0;
  }
  std::string path = platform::JoinPath(platform::PluginDir(), file);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "tandry thunk: %s\n", dlerror());
    return 0;
  }
  auto init = reinterpret_cast<thunk::InitProc>(dlsym(handle, initName));
  auto proc = reinterpret_cast<thunk::UserProc>(dlsym(handle, procName));
  if (!init || !proc || init(callback, buffer) == 0) {
    fprintf(stderr, "tandry thunk: %s offers no %s and %s, or refused to start\n", path.c_str(),
            initName, procName);
    dlclose(handle);
    return 0;
  }
  gModule = module;
  gLibrary = handle;
  gUserProc = proc;
  *thunkOut = &Thunk32;
  return 1;
}

KERNEL32_API void UTUnRegister(void* module) {
  std::lock_guard lock(gMutex);
  if (!gLibrary || module != gModule) return;
  gUserProc = nullptr;
  dlclose(gLibrary);
  gLibrary = nullptr;
  gModule = nullptr;
}
