// postcond.so as the manager loads it: only the entry points leave it, its
// language library sits beside it, and each load starts with its module
// state clear (OpenConduit refuses until GetConduitVersion was asked).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "manager/conduit/conduit_api.h"
#include "platform/files/paths.h"

namespace {

int32_t Ignore(const char*) {
  return 0;
}

TEST(PostcondLibrary, ExportsOnlyItsEntryPointsAndSitsBesideItsLanguageLibrary) {
  // The complaints of nm are discarded, so a missing tool or an unreadable library shows only in
  // the status that pclose returns below.
  FILE* nm = popen("nm -D --defined-only " POSTCOND_PATH " 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, symbol;
    fields >> address >> type >> symbol;
    // A line such as "0000000000001139 T OpenConduit" yields its third field; one with fewer
    // fields leaves symbol empty and is skipped.
    if (!symbol.empty()) names.insert(symbol);
  }
  ASSERT_EQ(pclose(nm), 0) << "nm is needed for this test";
  EXPECT_EQ(names, (std::set<std::string>{"ConfigureConduit", "GetConduitInfo", "GetConduitName",
                                          "GetConduitVersion", "OpenConduit"}));
  const std::string folder = platform::DirName(POSTCOND_PATH);
  for (const char* beside : {"POSTLANG.so", "Mapi32.so", "mapibr16.so", "Kernel32.so", "vim32.so"})
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(folder, beside))) << beside;
}

TEST(PostcondLibrary, EachLoadRefusesToRunUntilItsVersionWasAsked) {
  for (int load = 0; load < 2; ++load) {
    // RTLD_NOW makes an unresolved function fail here, where dlerror can name it, instead of at a
    // later call.
    void* handle = dlopen(POSTCOND_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto open = reinterpret_cast<OpenConduitFn*>(dlsym(handle, kOpenConduitExport));
    auto version = reinterpret_cast<GetConduitVersionFn*>(dlsym(handle, kGetConduitVersionExport));
    auto info = reinterpret_cast<GetConduitInfoFn*>(dlsym(handle, kGetConduitInfoExport));
    ASSERT_TRUE(open && version && info);
    ConduitRunInfo run{};
    run.syncType = SYNC_DO_NOTHING;
    // Must run before version(): the same run is refused here and accepted after it, so the
    // question alone makes the difference.
    EXPECT_EQ(open(&Ignore, &run), -1);
    EXPECT_EQ(version(), 0x101u);
    EXPECT_EQ(open(&Ignore, &run), 0);
    uint32_t value = 0, size = 4;
    EXPECT_EQ(info(INFO_DEFAULT_TYPE, nullptr, &value, &size), 0);
    EXPECT_EQ(value, 6u);
    // Without this the second dlopen would return the library still in memory, with its version
    // already asked, and the first expectation would fail.
    dlclose(handle);
  }
}

}  // namespace
