// A user database in a private home and a Sync session with the simulated
// handheld in this process, for the handheld user's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "manager/identity/handheld_user.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace identitytest {

class HandheldUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = home.path() + "/core/";
    ASSERT_TRUE(platform::MakeDirs(base));
    users.Load(base);  // no users.dat yet: an empty database that may be saved
    model.userName = "Ann Smith";
    model.userId = 0x1234;
  }
  void TearDown() override { CloseSession(); }
  void CloseSession() {
    if (open_) SyncDeInit();
    open_ = false;
  }

  // The session opened and the record read, as a session does.
  CHandheldUser& ReadHandheld() {
    EXPECT_EQ(SyncInit(&transport), 0);
    open_ = true;
    user = std::make_unique<CHandheldUser>(users,
                                           [this](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(user->ReadUser(), 0);
    return *user;
  }

  CUser* Add(const std::string& name, uint32_t id, bool synchronised = false) {
    auto account = std::make_unique<CUser>(name, id);
    account->SetSynchronised(synchronised);
    CUser* raw = account.get();
    EXPECT_EQ(users.AddUser(std::move(account)), kUserMgrOk) << users.LastError();
    return raw;
  }
  // Saved and then removed, so that a later save shows as users.dat being there.
  void SaveThenForget() {
    ASSERT_EQ(users.Save(), kUserMgrOk);
    ASSERT_EQ(std::remove((base + "users.dat").c_str()), 0);
  }
  bool UsersFileWritten() const { return platform::FileExists(base + "users.dat"); }
  bool Said(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }

  testsupport::TempHome home;
  std::string base;
  CUserMgr users;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  testsupport::InProcessTransport transport{
      [this](const testsupport::Bytes& request) { return layer.Handle(request); }};
  std::unique_ptr<CHandheldUser> user;
  std::vector<std::string> lines;

 private:
  bool open_ = false;
};

}  // namespace identitytest
