// A user folder in a private home, the setup tool beside it, and a headless
// user who answers the dialogs from a script.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "manager/conduit/conduit_api.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "tests/support/temp_home.h"

namespace maildialogtest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

inline std::string CoreKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

class User : public platform::ui::HeadlessFrontEnd {
 public:
  User() { SetEcho(false); }
  std::function<void(platform::ui::Dialog&)> beforeAnswer;
  void AnswerWanted(platform::ui::Dialog& dialog) override {
    if (beforeAnswer) beforeAnswer(dialog);
    HeadlessFrontEnd::AnswerWanted(dialog);
  }
};

class MailDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(userFolder_);
    platform::ui::SetFrontEnd(&user_);
  }
  void TearDown() override { platform::ui::SetFrontEnd(nullptr); }

  // The setup tool where the dialog looks first: beside the user's folder.
  void InstallSetupBesideUsers(const std::string& program = QUILLSET_PATH) {
    std::filesystem::copy_file(program, usersFolder_ + "/quillset",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A stand-in setup tool: a script that records its arguments and ends
  // with a code.
  std::string WriteScript(const std::string& name, const std::string& body) {
    const std::string path = home_.path() + "/" + name;
    WriteAll(path, "#!/bin/sh\n" + body, 0700);
    return path;
  }

  ConduitActionRecord Record(int32_t type, int32_t flag = 0) const {
    ConduitActionRecord record{};
    std::strncpy(record.userFolder, userFolder_.c_str(), sizeof record.userFolder - 1);
    std::strncpy(record.registryKey, "Conduits\\Mail", sizeof record.registryKey - 1);
    record.choiceFlag = flag;
    record.syncType = static_cast<SyncType>(type);
    return record;
  }

  testsupport::TempHome home_;
  std::string usersFolder_ = home_.path() + "/users";
  std::string userFolder_ = usersFolder_ + "/Ann";
  std::string ini_ = userFolder_ + "/sync.ini";
  User user_;
};

}  // namespace maildialogtest
