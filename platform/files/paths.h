// Where the system keeps its files. TANDRY_HOME, when set, puts everything
// under that one folder (tests use it with a temporary directory):
//   settings  $TANDRY_HOME/config
//   data      $TANDRY_HOME/data
//   runtime   $TANDRY_HOME/run
//   autostart $TANDRY_HOME/autostart
// Otherwise the XDG folders below (a relative XDG value is ignored). None of
// these functions makes a folder: callers make theirs with MakeDirs.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ConfigDir();   // settings store; $XDG_CONFIG_HOME/tandry or ~/.config/tandry
std::string DataDir();     // core directory; $XDG_DATA_HOME/tandry or ~/.local/share/tandry
std::string RuntimeDir();  // lock and socket; $XDG_RUNTIME_DIR/tandry, else DataDir()/run
// The desktop's per-user autostart entries: $XDG_CONFIG_HOME/autostart or ~/.config/autostart.
std::string AutostartDir();
// Folder of the installation's plug-ins and language libraries: the folder of
// the shared library that holds this function (the build's lib/), or
// $TANDRY_PLUGIN_DIR when set.
std::string PluginDir();

// Joins with one '/' between; b absolute wins; an empty side gives the other.
std::string JoinPath(std::string_view a, std::string_view b);
// A stored path may use '\\' or '/': give it '/'.
std::string NormalizeSeparators(std::string_view path);
// As POSIX dirname and basename: "a/b/" gives "a" and "b", "a" gives "." and "a".
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);
bool MakeDirs(const std::string& path, unsigned mode = 0700);  // mkdir -p; true when it is a folder
bool FileExists(const std::string& path);                      // a regular file

}  // namespace platform
