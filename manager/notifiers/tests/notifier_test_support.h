// The test notifiers' plug-in folder and the record of the calls they get.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "tests/support/temp_home.h"

namespace notifiertest {

// The build's plug-in folder, where the test notifiers lie.
inline const std::string kPlugins = platform::PluginDir();

inline std::string Plugin(const std::string& name) {
  return kPlugins + "/" + name;
}

// True while the library at path is loaded in this process.
inline bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Every test notifier agreeing, and their record in a file of the test's home.
class NotifierEnvironment {
 public:
  explicit NotifierEnvironment(const testsupport::TempHome& home)
      : log_(home.path() + "/notifier-calls.txt") {
    setenv("TEST_NOTIFIER_LOG", log_.c_str(), 1);
    Clear();
  }
  ~NotifierEnvironment() {
    Clear();
    unsetenv("TEST_NOTIFIER_LOG");
  }
  NotifierEnvironment(const NotifierEnvironment&) = delete;
  NotifierEnvironment& operator=(const NotifierEnvironment&) = delete;

  // answers: one character a code from 0, '0' refusing.
  void Answers(const std::string& name, const std::string& answers) {
    setenv(("TEST_NOTIFIER_" + name).c_str(), answers.c_str(), 1);
  }
  void RefuseArgument(const std::string& name, int32_t argument) {
    setenv(("TEST_NOTIFIER_" + name + "_REFUSES").c_str(), std::to_string(argument).c_str(), 1);
  }
  // "<name> <code> <argument> <calls since loaded>", oldest first.
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void ForgetCalls() const { std::ofstream(log_, std::ios::trunc); }

 private:
  static void Clear() {
    for (const char* name : {"A", "B", "C"}) {
      unsetenv((std::string("TEST_NOTIFIER_") + name).c_str());
      unsetenv((std::string("TEST_NOTIFIER_") + name + "_REFUSES").c_str());
    }
  }
  std::string log_;
};

}  // namespace notifiertest
