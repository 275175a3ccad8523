// The session libraries come from the plug-in folder only.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "manager/app/tests/app_test_support.h"
#include "platform/files/paths.h"

namespace apptest {
namespace {

class SessionLibraries : public AppTest {};

TEST_F(SessionLibraries, LoadedFromThePluginFolderAndFreedAgain) {
  app::CTandryApp& app = MakeApp();
  const intptr_t rowtab = app.LoadSessionLibraries(true);
  ASSERT_NE(rowtab, -1);
  auto* identify = reinterpret_cast<const char* (*)()>(
      dlsym(reinterpret_cast<void*>(rowtab), "Rowtab21Identify"));
  ASSERT_NE(identify, nullptr);
  EXPECT_STREQ(identify(), "rowtab21 record tables");
  EXPECT_EQ(app.LoadSessionLibraries(true), rowtab);  // already loaded: the same handle
  EXPECT_EQ(app.LoadSessionLibraries(false), 0);
  EXPECT_EQ(app.LoadSessionLibraries(false), 0);  // nothing loaded
}

TEST_F(SessionLibraries, NeverFromTheCurrentFolder) {
  // The real libraries lie in the current folder; the plug-in folder is empty.
  const std::string plugins = platform::PluginDir();
  const std::string empty = home_.path() + "/empty";
  std::filesystem::create_directories(empty);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(plugins);
  setenv("TANDRY_PLUGIN_DIR", empty.c_str(), 1);
  app::CTandryApp& app = MakeApp();
  const intptr_t rowtab = app.LoadSessionLibraries(true);
  unsetenv("TANDRY_PLUGIN_DIR");
  std::filesystem::current_path(old);
  EXPECT_EQ(rowtab, -1);
  EXPECT_EQ(app.LoadSessionLibraries(false), 0);
}

}  // namespace
}  // namespace apptest
