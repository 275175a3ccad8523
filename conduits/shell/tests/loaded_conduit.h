// One load of a conduit plug-in by its path and its bound entry points, for
// the plug-ins' own tests.
#pragma once

#include <dlfcn.h>

#include "manager/conduit/conduit_api.h"

namespace testconduit {

class LoadedConduit {
 public:
  explicit LoadedConduit(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    open = Symbol<OpenConduitFn>(kOpenConduitExport);
    name = Symbol<GetConduitNameFn>(kGetConduitNameExport);
    version = Symbol<GetConduitVersionFn>(kGetConduitVersionExport);
    info = Symbol<GetConduitInfoFn>(kGetConduitInfoExport);
    configure = Symbol<ConfigureConduitFn>(kConfigureConduitExport);
    cfg = Symbol<CfgConduitFn>(kCfgConduitExport);
  }
  ~LoadedConduit() { Free(); }
  LoadedConduit(const LoadedConduit&) = delete;
  LoadedConduit& operator=(const LoadedConduit&) = delete;

  void Free() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  bool loaded() const { return handle_ && open && name && version && info && configure && cfg; }

  // An export beyond the six, or null.
  template <typename Fn>
  Fn* Symbol(const char* symbol) const {
    return handle_ ? reinterpret_cast<Fn*>(dlsym(handle_, symbol)) : nullptr;
  }

  OpenConduitFn* open = nullptr;
  GetConduitNameFn* name = nullptr;
  GetConduitVersionFn* version = nullptr;
  GetConduitInfoFn* info = nullptr;
  ConfigureConduitFn* configure = nullptr;
  CfgConduitFn* cfg = nullptr;

 private:
  void* handle_;
};

}  // namespace testconduit
