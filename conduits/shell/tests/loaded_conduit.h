// One load of a conduit plug-in by its path and its bound entry points, for
// the plug-ins' own tests, and the checks the plug-ins share.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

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

// The dynamic symbols the library defines; "<nm failed>" among them when nm
// could not list them.
inline std::set<std::string> DefinedNames(const std::string& library) {
  std::set<std::string> names;
  FILE* nm = popen(("nm -D --defined-only " + library + " 2>/dev/null").c_str(), "r");
  if (nm == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, symbol;
    fields >> address >> type >> symbol;
    if (!symbol.empty()) names.insert(symbol);
  }
  if (pclose(nm) != 0) names.insert("<nm failed>");
  return names;
}

// GetConduitInfo of a loaded plug-in named name whose default is
// defaultType: the three answers, then each refused call with its code.
inline void ExpectInformationCodes(const LoadedConduit& plugin, const char* name,
                                   uint32_t defaultType) {
  ConduitInfoRequest request{1, 80, 0, 0, {}};
  char text[64] = {};
  uint32_t word = 0, size = 4;
  EXPECT_EQ(plugin.info(INFO_MFC_VERSION, nullptr, &word, &size), 0);
  EXPECT_EQ(word, 0x500u);
  EXPECT_EQ(plugin.info(INFO_DEFAULT_TYPE, nullptr, &word, &size), 0);
  EXPECT_EQ(word, defaultType);
  size = sizeof text;
  EXPECT_EQ(plugin.info(INFO_NAME, &request, text, &size), 0);
  EXPECT_STREQ(text, name);

  struct Case {
    int32_t kind;
    const void* request;
    bool output;
    bool withSize;
    uint32_t size;
    int32_t code;
  };
  const ConduitInfoRequest badVersion{2, 80, 0, 0, {}};
  const ConduitInfoRequest badSize{1, 79, 0, 0, {}};
  const Case cases[] = {
      {INFO_NAME, &request, false, true, 64, 0x1071},
      {INFO_NAME, &request, true, false, 0, 0x1077},
      {INFO_MFC_VERSION, nullptr, true, true, 8, 0x1073},
      {INFO_DEFAULT_TYPE, nullptr, true, true, 2, 0x1073},
      {INFO_NAME, nullptr, true, true, 64, 0x1074},
      {INFO_NAME, &badVersion, true, true, 64, 0x1075},
      {INFO_NAME, &badSize, true, true, 64, 0x1075},
      {INFO_NAME, &request, true, true, 7, 0x1076},
      {3, nullptr, true, true, 4, 0x1070},
  };
  for (const Case& c : cases) {
    uint32_t given = c.size;
    EXPECT_EQ(plugin.info(static_cast<ConduitInfoKind>(c.kind), c.request,
                          c.output ? text : nullptr, c.withSize ? &given : nullptr),
              c.code)
        << c.kind << " " << c.size;
  }
}

// CfgConduit's refused calls, each with its code, about a request that
// would be answered. None of them may show a dialog.
inline void ExpectRefusedCfgCalls(const LoadedConduit& plugin, ConduitConfigRequest request) {
  uint32_t size = 352, shortSize = 351;
  ConduitConfigRequest wrongVersion = request;
  wrongVersion.version = 2;
  EXPECT_EQ(plugin.cfg(0, nullptr, &size), 0x1074);
  EXPECT_EQ(plugin.cfg(0, &request, nullptr), 0x1078);
  EXPECT_EQ(plugin.cfg(0, &request, &shortSize), 0x107A);
  EXPECT_EQ(plugin.cfg(1, &request, &size), 0x1079);
  EXPECT_EQ(plugin.cfg(0, &wrongVersion, &size), 0x107B);
}

}  // namespace testconduit
