/*
 * Ties the handheld's user record to an account of the PC's user database. ReadUser fills record_
 * and sets read_, without which the matching, stamping and writing methods do nothing. MatchUser
 * or CreateAccountFromRecord then gives the account, and WriteUserBack settles name, id and
 * password between the two sides. Until that call, changes to the record stay in memory. The
 * primary-PC setting is separate, kept per account in an ini file.
 */
#include "manager/identity/handheld_user.h"

#include <cstring>
#include <ctime>

#include "manager/identity/pc_identity.h"
#include "manager/strings/tdlang_texts.h"
#include "manager/users/account_folder.h"
#include "platform/files/paths.h"
#include "platform/profile/profile_file.h"
#include "platform/text/format.h"
#include "synclib/sync_api.h"

namespace {

constexpr uint32_t kLowestUserId = 256;
constexpr size_t kMaxNameChars = sizeof(UserIdentityBlock::userName) - 1;
constexpr const char* kSyncIniName = "sync.ini";
constexpr const char* kManagerSection = "Tandry Manager";
constexpr const char* kPrimaryPcKey = "PrimaryPC";

// Caps the length the record claims, so that TakePassword compares and copies at most
// kUserPasswordBytes.
size_t HandheldPasswordLength(const UserIdentityBlock& record) {
  return std::min<size_t>(record.passwordLength, kUserPasswordBytes);
}

}  // namespace

CHandheldUser::CHandheldUser(CUserMgr& users, std::function<void(const std::string&)> verboseLog)
    : users_(users), verboseLog_(std::move(verboseLog)) {}

CHandheldUser::~CHandheldUser() = default;

void CHandheldUser::Verbose(const std::string& line) const {
  // Calling an empty std::function would throw, so without a log the line is dropped.
  if (verboseLog_) verboseLog_(line);
}

void CHandheldUser::Verbose(unsigned textId) const {
  Verbose(tdlang::OwnText(static_cast<TdlangId>(textId)));
}

SyncResult CHandheldUser::ReadUser() {
  // Cleared first so that a shorter name or password leaves no tail of the previous one.
  std::memset(record_.userName, 0, sizeof record_.userName);
  std::memset(record_.password, 0, sizeof record_.password);
  const SyncResult r = SyncReadUserID(&record_);
  read_ = r == 0;
  return r;
}

std::string CHandheldUser::GetUserName() const {
  // strnlen stops at the end of the field, so a name that fills it needs no terminator.
  return std::string(record_.userName, strnlen(record_.userName, sizeof record_.userName));
}

bool CHandheldUser::EnsureFolder(const CUser& account) const {
  if (users_.GetBaseDirectory().empty()) return false;
  // A folder name from users.dat that leads out of the base is never made.
  const auto folder = users::AccountFolderPath(users_.GetBaseDirectory(), account.GetDirectory());
  return folder && platform::MakeDirs(*folder);
}

// Looks by name, then by id. A return of 0 does not by itself mean a match: account is null when
// nothing was read or found, or when the folder could not be made. With kDuplicateUser, account is
// the one that has the name.
int32_t CHandheldUser::MatchUser(CUser*& account) {
  account = nullptr;
  if (!read_) return 0;
  CUser* byName = nullptr;
  users_.FindByName(GetUserName(), byName);
  if (byName == nullptr) {
    CUser* byId = nullptr;
    users_.FindById(record_.userId, byId);
    if (byId != nullptr) {
      // The handheld takes the PC's name at write-back.
      if (SetName(byId->GetName())) Verbose(IDS_USER_RENAMING_HANDHELD);
      account = byId;
    }
    return 0;
  }

  Verbose(IDS_USER_NAME_FOUND);
  CUser* chosen = byName;
  if (byName->GetId() != record_.userId) {
    Verbose(IDS_USER_ID_MISMATCH);
    // The name belongs to another handheld's account.
    if (byName->IsSynchronised()) {
      account = byName;
      return kDuplicateUser;
    }
    // An account that already holds the handheld's id wins, so that no two
    // accounts end up with one id.
    CUser* holder = nullptr;
    users_.FindById(record_.userId, holder);
    // Say the handheld has "Ann" with id 300, and the PC "Ann" with 301 and "Bea" with 300: Bea is
    // chosen and the record renamed. With no account at 300, Ann stays chosen and BindIds later
    // gives that account 300.
    if (holder != nullptr && holder != byName) {
      if (SetName(holder->GetName())) Verbose(IDS_USER_RENAMING_HANDHELD);
      chosen = holder;
    }
  }
  if (!EnsureFolder(*chosen)) {
    Verbose(IDS_USER_FOLDER_FAILED);
    return 0;
  }
  account = chosen;
  return 0;
}

bool CHandheldUser::HasNoUserId() const {
  return read_ && record_.userId == 0;
}

// WriteUserBack can leave this state for an account below 256: it stamps the PC but gives the
// record no id.
bool CHandheldUser::HasProfileData() const {
  return read_ && record_.userId == 0 && record_.lastSyncPcId != 0;
}

bool CHandheldUser::CreateAccountFromRecord(CUser*& account) {
  account = nullptr;
  if (!read_) return accountCreated_;
  auto made = std::make_unique<CUser>(GetUserName(), record_.userId);
  CUser* added = made.get();
  if (users_.AddUser(std::move(made)) != kUserMgrOk) return accountCreated_;
  account = added;
  databaseChanged_ = true;
  accountCreated_ = true;
  return accountCreated_;
}

bool CHandheldUser::IsLastSyncPC() const {
  if (!read_) return false;
  const uint32_t self = identity::ThisPcId();
  // An unknown id on either side counts as a match. Ask before StampPcId, which overwrites the id
  // compared here.
  if (self == identity::kNoPcId || record_.lastSyncPcId == 0) return true;
  return self == record_.lastSyncPcId;
}

bool CHandheldUser::StampPcId() {
  if (!read_) return false;
  record_.lastSyncPcId = identity::ThisPcIdOrNew();
  return true;
}

bool CHandheldUser::StampSyncTime() {
  if (!read_) return false;
  record_.lastSyncDate = static_cast<SyncTime>(std::time(nullptr));
  return true;
}

int32_t CHandheldUser::ReadPrimaryPC(const CUser* account) const {
  const std::string path = account ? SyncIniPath(users_, *account) : std::string();
  if (path.empty()) return PRIMARY_PC_UNSET;
  const int32_t value =
      platform::GetProfileInt(path, kManagerSection, kPrimaryPcKey, PRIMARY_PC_UNSET);
  // A value outside the range reads as unset, just like a missing account or folder.
  return value >= PRIMARY_PC_NO && value <= PRIMARY_PC_UNSET ? value : PRIMARY_PC_UNSET;
}

bool CHandheldUser::WritePrimaryPC(const CUser* account, int32_t value) {
  const std::string path = account ? SyncIniPath(users_, *account) : std::string();
  if (path.empty()) return false;
  if (value < PRIMARY_PC_NO || value > PRIMARY_PC_UNSET) value = PRIMARY_PC_UNSET;
  return platform::WriteProfileString(path, kManagerSection, kPrimaryPcKey, std::to_string(value),
                                      platform::ProfileFileMode::kPrivate);
}

// The handheld's password wins: it replaces the account's, and a handheld without one clears it.
void CHandheldUser::TakePassword(CUser& account) {
  const size_t length = HandheldPasswordLength(record_);
  if (GetPassword() != nullptr) {
    const bool differs = account.GetPasswordLength() == 0 ||
                         std::memcmp(account.GetPassword().data(), record_.password, length) != 0;
    if (!differs) return;
    account.SetPassword(record_.password, static_cast<int32_t>(length));
    databaseChanged_ = true;
    const std::string text = tdlang::OwnText(IDS_USER_PASSWORD_SET_ON_PC);
    Verbose(platform::FillTableText(text, {static_cast<int64_t>(length)}).value_or(text));
  } else if (account.GetPasswordLength() != 0) {
    account.SetPassword(nullptr, 0);
    databaseChanged_ = true;
    Verbose(IDS_USER_PASSWORD_REMOVED_ON_PC);
  }
}

// Makes both sides agree on one id, the handheld's if it is free: with 300 in the record and 301
// in the account, the account becomes 300. If another account holds 300, the record becomes 301.
void CHandheldUser::BindIds(CUser& account) {
  if (account.GetId() == record_.userId) return;
  CUser* holder = nullptr;
  users_.FindById(record_.userId, holder);
  if (holder != nullptr && holder != &account) {
    // The id is another account's: the handheld takes this account's instead.
    record_.userId = account.GetId();
    return;
  }
  account.SetId(record_.userId);
  databaseChanged_ = true;
}

SyncResult CHandheldUser::WriteUserBack(CUser* account) {
  if (account == nullptr || !read_) return -1;
  if (account->GetId() >= kLowestUserId) {
    // Must come before BindIds, which could otherwise give the account the record's id of 0. With
    // the ids made equal here, it returns at once.
    if (record_.userId == 0) {
      SetName(account->GetName());
      SetUserId(account->GetId());
      Verbose(IDS_USER_NAME_SET_ON_HANDHELD);
    }
    BindIds(*account);
    TakePassword(*account);
    StampPcId();
    StampSyncTime();
    Verbose(IDS_USER_STAMPED);
    if (!account->IsSynchronised()) {
      // MatchUser reads this flag to report a duplicate when a handheld brings the same name with
      // another id.
      account->SetSynchronised(true);
      databaseChanged_ = true;
    }
    // CreateAccountFromRecord sets this too, so an account it added is also saved here.
    if (databaseChanged_) {
      Verbose(IDS_USER_DATABASE_WRITING);
      users_.Save();
    }
  } else {
    // An account id up to 255 gives the handheld its stamps alone; name, id and password stay as
    // they are.
    StampPcId();
    StampSyncTime();
  }
  return SyncWriteUserID(&record_);
}

const uint8_t* CHandheldUser::GetPassword() const {
  return read_ && record_.passwordLength != 0 ? record_.password : nullptr;
}

bool CHandheldUser::SetName(const std::string& name) {
  // A zero inside the name is refused because GetUserName would cut the name there. A refused name
  // leaves the record unchanged.
  if (!read_ || name.empty() || name.size() > kMaxNameChars || name.find('\0') != std::string::npos)
    return false;
  std::memset(record_.userName, 0, sizeof record_.userName);
  std::memcpy(record_.userName, name.data(), name.size());
  // The length counts the terminator: "Ann" gives 4.
  record_.userNameLength = static_cast<uint32_t>(name.size() + 1);
  return true;
}

bool CHandheldUser::SetUserId(uint32_t id) {
  if (!read_ || id == 0) return false;
  record_.userId = id;
  return true;
}

std::string SyncIniPath(const CUserMgr& users, const CUser& account) {
  // Without a valid folder the path is empty, which the primary-PC methods take as no file.
  const auto folder = users::AccountFolderPath(users.GetBaseDirectory(), account.GetDirectory());
  return folder ? platform::JoinPath(*folder, kSyncIniName) : std::string();
}
