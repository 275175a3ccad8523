// A home with users.dat holding the accounts a queue test needs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace testsupport {

inline std::string CoreDir() {
  char buffer[4096];
  int32_t size = sizeof buffer;
  EXPECT_EQ(GetCoreDirectory(buffer, &size), CONDREG_OK);
  return buffer;
}

// Adds an account; an empty folder lets the user database choose one.
inline void AddAccount(const std::string& name, const std::string& folder = "") {
  CUserMgr users;
  users.Load(CoreDir());
  auto account = std::make_unique<CUser>(name, 0);
  account->SetDirectory(folder);
  ASSERT_EQ(users.AddUser(std::move(account)), kUserMgrOk) << users.LastError();
  ASSERT_EQ(users.Save(), kUserMgrOk) << users.LastError();
}

}  // namespace testsupport
