#include "manager/identity/handheld_user.h"

#include <cstring>

#include "synclib/sync_api.h"

// Stand-in until the handheld user lands.
CHandheldUser::CHandheldUser(CUserMgr& users, std::function<void(const std::string&)> verboseLog)
    : users_(users), verboseLog_(std::move(verboseLog)) {}
CHandheldUser::~CHandheldUser() = default;
void CHandheldUser::Verbose(const std::string& line) const {
  if (verboseLog_) verboseLog_(line);
}
SyncResult CHandheldUser::ReadUser() {
  const SyncResult r = SyncReadUserID(&record_);
  read_ = r == 0;
  return r;
}
std::string CHandheldUser::GetUserName() const {
  return std::string(record_.userName, strnlen(record_.userName, sizeof record_.userName));
}
int32_t CHandheldUser::MatchUser(CUser*& account) {
  account = nullptr;
  users_.FindByName(GetUserName(), account);
  return 0;
}
bool CHandheldUser::HasNoUserId() const {
  return read_ && record_.userId == 0;
}
bool CHandheldUser::HasProfileData() const {
  return record_.userId == 0 && record_.lastSyncPcId != 0;
}
bool CHandheldUser::CreateAccountFromRecord(CUser*& account) {
  account = nullptr;
  return false;
}
bool CHandheldUser::IsLastSyncPC() const {
  return read_;
}
bool CHandheldUser::StampPcId() {
  return true;
}
bool CHandheldUser::StampSyncTime() {
  return true;
}
int32_t CHandheldUser::ReadPrimaryPC(const CUser*) const {
  return PRIMARY_PC_UNSET;
}
bool CHandheldUser::WritePrimaryPC(const CUser*, int32_t) {
  return false;
}
SyncResult CHandheldUser::WriteUserBack(CUser* account) {
  if (!account || !read_) return -1;
  return SyncWriteUserID(&record_);
}
const uint8_t* CHandheldUser::GetPassword() const {
  return read_ && record_.passwordLength != 0 ? record_.password : nullptr;
}
bool CHandheldUser::SetName(const std::string&) {
  return false;
}
bool CHandheldUser::SetUserId(uint32_t) {
  return false;
}
std::string SyncIniPath(const CUserMgr& users, const CUser& account) {
  return users.GetBaseDirectory() + account.GetDirectory() + "/sync.ini";
}
