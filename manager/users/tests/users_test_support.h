// A private base directory for user-database tests, and the bytes of a
// users.dat written out by hand: two users and a profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "manager/users/user_mgr.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/support/temp_home.h"

namespace userstest {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(static_cast<uint8_t>(v)));
  return out;
}

// Each account of the hand-made file, so that tests can cut between them.
inline const std::string kCount = Bytes({0x03, 0x00});
inline const std::string kJohn =
    Bytes({0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00}) + "CUser" +    // class 1, object 2
    Bytes({0x01, 0x01, 0x00, 0x00}) +                          // id 257
    Bytes({0x0A}) + "John Smith" +                             // name
    Bytes({0x06}) + "SmithJ" +                                 // directory
    Bytes({0x01, 0x00}) +                                      // synchronised
    Bytes({0x04, 0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}) +  // password length, password
    Bytes({0x02, 0x00}) +                                      // two permanent preferences
    Bytes({0xFF, 0xFF, 0x01, 0x00, 0x13, 0x00}) + "CUserSyncPreference" +  // class 3, object 4
    Bytes({0x74, 0x73, 0x6F, 0x70, 0x00, 0x00, 0x00, 0x00}) +              // 'post', action 0
    Bytes({0x03, 0x80}) +                                                  // object 5
    Bytes({0x74, 0x73, 0x6F, 0x63, 0x03, 0x00, 0x00, 0x00}) +              // 'cost', action 3
    Bytes({0x01, 0x00}) +                                           // one temporary preference
    Bytes({0x03, 0x80}) +                                           // object 6
    Bytes({0x74, 0x73, 0x6F, 0x70, 0x02, 0x00, 0x00, 0x00});        // 'post', action 2
inline const std::string kJane = Bytes({0x01, 0x80}) +              // object 7
                                 Bytes({0x45, 0x23, 0x01, 0x00}) +  // id 0x12345
                                 Bytes({0x04}) + "Jane" + Bytes({0x04}) + "Jane" +
                                 Bytes({0x00, 0x00}) +              // not synchronised
                                 Bytes({0x00, 0x00, 0x00, 0x00}) +  // no password
                                 Bytes({0x00, 0x00, 0x00, 0x00});   // no preferences
inline const std::string kProfile =
    Bytes({0x01, 0x80}) +              // object 8
    Bytes({0x07, 0x00, 0x00, 0x00}) +  // id 7: a profile
    Bytes({0x0A}) + "Sales Team" + Bytes({0x05}) + "TeamS" + Bytes({0x00, 0x00}) +
    Bytes({0x00, 0x00, 0x00, 0x00}) +                          // no password
    Bytes({0x01, 0x00}) + Bytes({0x03, 0x80}) +                // object 9
    Bytes({0x6B, 0x73, 0x61, 0x74, 0x01, 0x00, 0x00, 0x00}) +  // 'task', action 1
    Bytes({0x00, 0x00});
inline const std::string kGoldenFile = kCount + kJohn + kJane + kProfile;

constexpr uint32_t kPost = 0x706F7374, kCost = 0x636F7374, kTask = 0x7461736B;

// The accounts of the hand-made file, built through the operations.
inline std::vector<CUser> GoldenAccounts() {
  CUser john("John Smith", 257);
  john.SetDirectory("SmithJ");
  john.SetSynchronised(true);
  const uint8_t password[] = {0xA1, 0xB2, 0xC3, 0xD4};
  john.SetPassword(password, 4);
  john.SetPermanentPreference(kPost, 0);
  john.SetPermanentPreference(kCost, 3);
  john.SetTemporaryPreference(kPost, 2);
  CUser jane("Jane", 0x12345);
  jane.SetDirectory("Jane");
  CUser profile("Sales Team", 7);
  profile.SetDirectory("TeamS");
  profile.SetPermanentPreference(kTask, 1);
  return {john, jane, profile};
}

inline std::vector<CUser> Walk(CUserMgr& db) {
  std::vector<CUser> out;
  CUser* account = nullptr;
  for (db.GetFirst(account); account != nullptr; db.GetNext(account)) out.push_back(*account);
  return out;
}

inline std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadFile(path, size_t{1} << 24, bytes)) << path;
  return bytes;
}

class UsersTest : public ::testing::Test {
 protected:
  UsersTest() { EXPECT_TRUE(platform::MakeDirs(base_)); }
  void TearDown() override { platform::SetAtomicWriteHookForTest(nullptr); }

  void WriteUsersFile(const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(file_, bytes, 0600));
  }

  testsupport::TempHome home_;
  std::string base_ = home_.path() + "/core/";
  std::string file_ = base_ + "users.dat";
};

}  // namespace userstest
