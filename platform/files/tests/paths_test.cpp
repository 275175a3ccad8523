/*
 * Checks where the program looks for its folders under various environment settings, then the
 * helpers that join, split and normalise paths and create folders. The environment is shared by
 * the whole process, so tests that change it go through an EnvGuard, whose destructor restores the
 * old values. The path helpers are tested on plain strings, while the folder tests work in a
 * temporary home.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    // Only the first Set of a name saves the old value. A test that sets XDG_CONFIG_HOME to "/cfg"
    // and later clears it still gets back what was there before the test.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // Copied into a string because the pointer from getenv may not survive the setenv below;
      // nullopt keeps "was unset" apart from "was empty".
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Paths, TandryHomeHoldsEverything) {
  testsupport::TempHome home;
  EnvGuard env;
  // These must lose: with the temporary home in force, none of the XDG folders may show up in the
  // results.
  env.Set("XDG_CONFIG_HOME", "/xdg/config");
  env.Set("XDG_RUNTIME_DIR", "/xdg/run");
  EXPECT_EQ(ConfigDir(), home.path() + "/config");
  EXPECT_EQ(DataDir(), home.path() + "/data");
  EXPECT_EQ(RuntimeDir(), home.path() + "/run");
  EXPECT_EQ(AutostartDir(), home.path() + "/autostart");
}

TEST(Paths, XdgFoldersAndFallbacks) {
  EnvGuard env;
  env.Set("TANDRY_HOME", std::nullopt);
  env.Set("HOME", "/home/someone");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  env.Set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
  // Without a runtime folder the result falls back to "run" inside the data folder, which itself
  // falls back to HOME here.
  env.Set("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(ConfigDir(), "/cfg/tandry");
  EXPECT_EQ(DataDir(), "/home/someone/.local/share/tandry");
  EXPECT_EQ(RuntimeDir(), "/home/someone/.local/share/tandry/run");
  EXPECT_EQ(AutostartDir(), "/cfg/autostart");

  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(ConfigDir(), "/home/someone/.config/tandry");
  EXPECT_EQ(RuntimeDir(), "/run/user/1000/tandry");
  EXPECT_EQ(AutostartDir(), "/home/someone/.config/autostart");
}

TEST(Paths, PluginDirIsTheLibraryFolderUnlessOverridden) {
  EnvGuard env;
  // With no override the folder has to be found from the library itself, so the test looks for the
  // library file in it.
  env.Set("TANDRY_PLUGIN_DIR", std::nullopt);
  std::string dir = PluginDir();
  EXPECT_TRUE(FileExists(JoinPath(dir, "libtandryplatform.so"))) << dir;
  env.Set("TANDRY_PLUGIN_DIR", "/opt/tandry/plugins");
  EXPECT_EQ(PluginDir(), "/opt/tandry/plugins");
}

TEST(Paths, PathPieces) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  // Extra slashes at the joint shrink to one, an absolute second part replaces the first, and an
  // empty part adds no slash.
  for (const Case& c :
       {Case{"a", "b", "a/b"}, Case{"a/", "b", "a/b"}, Case{"a//", "b", "a/b"},
        Case{"/", "b", "/b"}, Case{"a", "/abs", "/abs"}, Case{"", "b", "b"}, Case{"a", "", "a"}}) {
    EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }

  struct Split {
    const char* path;
    const char* dir;
    const char* base;
  };
  // A trailing slash does not count as an empty last piece, a bare name lies in ".", and the root
  // is both its own folder and its own name.
  for (const Split& s : {Split{"a/b", "a", "b"}, Split{"a/b/", "a", "b"}, Split{"a", ".", "a"},
                         Split{"/a", "/", "a"}, Split{"/", "/", "/"}, Split{"", ".", ""},
                         Split{"/x//y", "/x", "y"}}) {
    EXPECT_EQ(DirName(s.path), s.dir) << s.path;
    EXPECT_EQ(BaseName(s.path), s.base) << s.path;
  }

  EXPECT_EQ(NormalizeSeparators("C:\\Users\\ann/mail\\"), "C:/Users/ann/mail/");
}

TEST(Paths, MakeDirsAndFileExists) {
  testsupport::TempHome home;
  std::string deep = home.path() + "/one/two/three";
  ASSERT_TRUE(MakeDirs(deep));
  EXPECT_TRUE(MakeDirs(deep));  // already there
  struct stat st {};
  ASSERT_EQ(stat((home.path() + "/one").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(FileExists(deep));  // a folder is not a file

  std::string file = home.path() + "/one/plain";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  errno = 0;
  // A plain file in the middle of the path cannot hold folders, and at its end it does not pass
  // for an existing one.
  EXPECT_FALSE(MakeDirs(file + "/below"));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(MakeDirs(file));
}

}  // namespace
}  // namespace platform
