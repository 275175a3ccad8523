// A private TANDRY_HOME for one test: made empty, set in the environment,
// removed afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempHome {
 public:
  TempHome() {
    std::string base = std::filesystem::temp_directory_path() / "tandry-test-XXXXXX";
    char* made = mkdtemp(base.data());
    path_ = made ? made : base;
    const char* old = std::getenv("TANDRY_HOME");
    if (old) old_ = old, hadOld_ = true;
    setenv("TANDRY_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (hadOld_)
      setenv("TANDRY_HOME", old_.c_str(), 1);
    else
      unsetenv("TANDRY_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
  bool hadOld_ = false;
};

// The names in a folder, sorted: what a write left behind.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
