// The desktop's accounts as the end-to-end tests set them up before tandry
// starts, and the choices their users make between sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"

namespace e2e {

// A conduit's creator and the action the user chose for it.
using ConduitAction = std::pair<uint32_t, int32_t>;

// Adds the account with those permanent actions; answers its folder, with
// sub appended, or empty when it could not be made.
inline std::string AddAccount(const std::string& name, uint32_t id,
                              const std::vector<ConduitAction>& actions = {},
                              const std::string& sub = {}) {
  CUserMgr users;
  users.Load(platform::DataDir());
  auto user = std::make_unique<CUser>(name, id);
  for (const auto& [creator, action] : actions) user->SetPermanentPreference(creator, action);
  EXPECT_EQ(users.AddUser(std::move(user)), kUserMgrOk) << users.LastError();
  EXPECT_EQ(users.Save(), kUserMgrOk) << users.LastError();
  CUser* account = nullptr;
  users.FindById(id, account);
  EXPECT_NE(account, nullptr);
  if (!account) return "";
  const std::string folder = platform::JoinPath(platform::DataDir(), account->GetDirectory());
  return sub.empty() ? folder : platform::JoinPath(folder, sub);
}

// What the user of account id chose for a conduit, from the next session on.
inline void SetPermanentAction(uint32_t id, uint32_t creator, int32_t action) {
  CUserMgr users;
  ASSERT_EQ(users.Load(platform::DataDir()), kUserMgrOk) << users.LastError();
  CUser* account = nullptr;
  users.FindById(id, account);
  ASSERT_NE(account, nullptr);
  account->SetPermanentPreference(creator, action);
  ASSERT_EQ(users.Save(), kUserMgrOk) << users.LastError();
}

}  // namespace e2e
