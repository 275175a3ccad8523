// The handheld's user record during one session: read once, matched with the
// user database, stamped with this PC and the time, written back at the end.
// Also the per-user sync.ini value that says whether this PC is the user's
// primary PC.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "manager/users/user_mgr.h"
#include "synclib/sync_records.h"
#include "synclib/sync_result.h"

// PrimaryPCState: the "PrimaryPC" value of section "Tandry Manager" in the
// account's sync.ini.
enum PrimaryPCState : int32_t {
  PRIMARY_PC_NO = 0,
  PRIMARY_PC_YES = 1,
  PRIMARY_PC_UNSET = 2,
};

// The result of MatchUser when the name belongs to another handheld's
// synchronised account.
inline constexpr int32_t kDuplicateUser = 0x800D;

class CHandheldUser {
 public:
  // verboseLog receives the lines the verbose switch asks for (null: none).
  explicit CHandheldUser(CUserMgr& users, std::function<void(const std::string&)> verboseLog = {});
  virtual ~CHandheldUser();
  CHandheldUser(const CHandheldUser&) = delete;
  CHandheldUser& operator=(const CHandheldUser&) = delete;

  SyncResult ReadUser();
  std::string GetUserName() const;
  // 0 or kDuplicateUser; account is the match, or null (also when the
  // folder of the account found by name can neither be found nor made).
  // An account that already holds the handheld's id wins over one that only
  // has its name; the handheld then takes that account's name.
  int32_t MatchUser(CUser*& account);
  bool HasNoUserId() const;
  bool HasProfileData() const;
  // The account-created flag; account is the new account, or null.
  bool CreateAccountFromRecord(CUser*& account);
  bool IsLastSyncPC() const;
  // This PC's identifier, chosen and stored first when the registry has none.
  bool StampPcId();
  bool StampSyncTime();
  int32_t ReadPrimaryPC(const CUser* account) const;
  bool WritePrimaryPC(const CUser* account, int32_t value);
  // A SyncResult, or -1 without account or record. An account never takes
  // an id another account holds: the handheld takes the account's instead.
  SyncResult WriteUserBack(CUser* account);
  // Null when the record was not read or holds no password.
  const uint8_t* GetPassword() const;
  bool SetName(const std::string& name);
  bool SetUserId(uint32_t id);

  bool isRead() const { return read_; }
  bool accountCreated() const { return accountCreated_; }
  bool databaseChanged() const { return databaseChanged_; }
  uint32_t userId() const { return record_.userId; }
  const UserIdentityBlock& record() const { return record_; }

 private:
  void Verbose(const std::string& line) const;
  void Verbose(unsigned textId) const;
  // The account's folder, made when missing; false when it cannot be.
  bool EnsureFolder(const CUser& account) const;
  // Write-back: the account and the record agree on one id, and the account
  // keeps the handheld's password.
  void BindIds(CUser& account);
  void TakePassword(CUser& account);

  UserIdentityBlock record_{};
  CUserMgr& users_;
  std::function<void(const std::string&)> verboseLog_;
  bool read_ = false;
  bool accountCreated_ = false;
  bool databaseChanged_ = false;
};

// The account's sync.ini: the base directory, the account's folder, "sync.ini";
// empty when the folder's name would lead out of the base.
std::string SyncIniPath(const CUserMgr& users, const CUser& account);
