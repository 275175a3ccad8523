/*
 * Works out the system's folders from the environment and the user's home, and holds the path
 * functions that the file code builds on. ConfigDir, DataDir and AutostartDir try an override
 * variable, then an XDG variable, then a default under the home folder; an empty string from
 * AbsoluteEnv passes the choice on to the next source. JoinPath, DirName and BaseName work on text
 * alone, while MakeDirs and FileExists ask the file system.
 */
#include "platform/files/paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// An environment value that is set, non-empty and absolute.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails this test too, since its first character is the terminating zero.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeDir() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

// tandrySub counts only under TANDRY_HOME. For ConfigDir, TANDRY_HOME=/t gives /t/config; with
// HOME=/h and neither variable set, the result is /h/.config/tandry.
std::string UnderHomeOr(const char* xdgName, const char* fallback, const char* tandrySub) {
  std::string home = AbsoluteEnv("TANDRY_HOME");
  if (!home.empty()) return JoinPath(home, tandrySub);
  std::string base = AbsoluteEnv(xdgName);
  if (base.empty()) base = JoinPath(HomeDir(), fallback);
  return JoinPath(base, "tandry");
}

}  // namespace

std::string ConfigDir() {
  return UnderHomeOr("XDG_CONFIG_HOME", ".config", "config");
}

std::string DataDir() {
  return UnderHomeOr("XDG_DATA_HOME", ".local/share", "data");
}

std::string RuntimeDir() {
  std::string home = AbsoluteEnv("TANDRY_HOME");
  if (!home.empty()) return JoinPath(home, "run");
  std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return JoinPath(runtime, "tandry");
  return JoinPath(DataDir(), "run");
}

std::string AutostartDir() {
  std::string home = AbsoluteEnv("TANDRY_HOME");
  if (!home.empty()) return JoinPath(home, "autostart");
  std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
  if (base.empty()) base = JoinPath(HomeDir(), ".config");
  return JoinPath(base, "autostart");
}

std::string PluginDir() {
  std::string overridden = AbsoluteEnv("TANDRY_PLUGIN_DIR");
  if (!overridden.empty()) return overridden;
  Dl_info info{};
  // The function's own address lets dladdr find the loaded file that contains it.
  if (dladdr(reinterpret_cast<void*>(&PluginDir), &info) != 0 && info.dli_fname != nullptr) {
    std::string file = info.dli_fname;
    // A bare name comes from a library found on the search path, not a folder.
    if (file.find('/') != std::string::npos) {
      // Links are resolved so that the folder is that of the real file; if that fails, the name
      // stays as dladdr gave it. realpath allocates the result, hence the free.
      char* real = realpath(file.c_str(), nullptr);
      if (real != nullptr) {
        file = real;
        std::free(real);
      }
      return DirName(file);
    }
  }
  return ".";
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() || (!b.empty() && b.front() == '/')) return std::string(b);
  if (b.empty()) return std::string(a);
  // "a//" and "b" give "a/b". A lone "/" is kept by the loop and gets no second slash, so "/" and
  // "b" give "/b".
  std::string joined(a);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  if (joined.back() != '/') joined += '/';
  joined += b;
  return joined;
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

namespace {

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string DirName(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Stripping again handles doubled slashes: "a//b" leaves "a/" here and gives "a". For "/a"
  // nothing is left, which means the root.
  std::string_view dir = WithoutTrailingSlashes(path.substr(0, slash));
  return dir.empty() ? "/" : std::string(dir);
}

std::string BaseName(std::string_view path) {
  path = WithoutTrailingSlashes(path);
  // Without this case the root would give an empty name, as nothing follows its slash.
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Parents are made first, down from the nearest folder that exists. "/" and "." are their own
  // parents, so the comparison keeps the recursion from running forever.
  std::string parent = DirName(path);
  if (parent != path && !MakeDirs(parent, mode)) return false;
  if (mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have made it meanwhile.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
