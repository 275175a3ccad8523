// What the entry tests share: the test plug-in folder as the plug-in folder,
// environment values for the test conduits, and the notices they send.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manager/conduits/conduit_list.h"

namespace conduitstest {

// Sets variables for one test and puts back what was there before.
class EnvScope {
 public:
  EnvScope() = default;
  ~EnvScope() {
    for (auto& [name, old] : old_) {
      if (old)
        setenv(name.c_str(), old->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
  }

 private:
  void Remember(const std::string& name) {
    if (old_.count(name)) return;
    const char* value = std::getenv(name.c_str());
    old_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> old_;
};

// The notices the test conduits sent through the callback.
inline std::vector<std::string>& Notices() {
  static std::vector<std::string> notices;
  return notices;
}
inline int32_t RecordNotice(const char* text) {
  Notices().push_back(text ? text : "");
  return 0;
}

// A list with a host that keeps the verbose lines; the plug-in folder is the
// one without the adapter unless a test says otherwise.
template <typename Base>
class ConduitTestOf : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    env.Set("TANDRY_PLUGIN_DIR", TEST_PLUGIN_DIR);
    for (const char* name : {"TCOND_VERSION", "TCOND_DEFAULT", "TCOND_MFC_ERROR", "TCOND_NO_NAME",
                             "TCOND_LONG_NAME", "TCOND_RESULT", "TCOND_DUMP", "TCOND_CHOSEN"})
      env.Unset(name);
    Notices().clear();
  }
  ConduitHost Host() {
    ConduitHost host;
    host.verbose = [this](const std::string& line) { lines.push_back(line); };
    host.debugLevel = [this] { return debugLevel; };
    host.flashFlags = [this] { return flash; };
    host.usersChanged = [this] { ++usersChanged; };
    return host;
  }
  bool Said(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  EnvScope env;
  std::vector<std::string> lines;
  uint32_t debugLevel = 0;
  bool flash = false;
  int usersChanged = 0;
  CConduitList list{Host()};
};
using ConduitTest = ConduitTestOf<::testing::Test>;

// A sync entry of the list for a test conduit, not yet loaded.
inline std::unique_ptr<CConduitDLL> MakeEntry(CConduitList& list, const std::string& file,
                                              uint32_t creator = FourCharCode('t', 'e', 's', 't')) {
  auto entry = std::make_unique<CConduitDLL>(&list, list.GetSize());
  entry->SetFileName(file);
  entry->SetCreator(creator);
  return entry;
}

}  // namespace conduitstest
