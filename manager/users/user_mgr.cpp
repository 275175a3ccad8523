/*
 * Keeps the desktop accounts in memory between a read of users.dat and a later write of it, and
 * keeps each account's folder in step with its entry. Load comes first: it sets base_, which the
 * folder work needs, and fileState_, which decides whether Save may write. Adding, deleting and
 * renaming deal with the folder on disk before the list changes, so a refusal leaves the list as
 * it was. The lookups walk the list with GetFirst and GetNext on one shared cursor, so a lookup
 * inside a caller's own walk moves that walk too.
 */
#include "manager/users/user_mgr.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <unordered_set>

#include "manager/users/account_folder.h"
#include "manager/users/directory_name.h"
#include "manager/users/user_archive.h"
#include "manager/users/users_file.h"
#include "platform/files/paths.h"

namespace {

constexpr const char* kUsersFileName = "users.dat";
constexpr uint32_t kHighestProfileId = 255;
// Bounds the random start of the search in NewUserId, not the id itself, which may be stepped past
// it.
constexpr uint32_t kRandomIdRange = 32768;

}  // namespace

// Plain joining works because Load leaves base_ ending in '/'. With base_ empty this would be a
// relative name.
std::string CUserMgr::UsersFilePath() const {
  return base_ + kUsersFileName;
}

// All state is reset before the first step that can fail, so neither old accounts nor an old
// kWhole outlive a failed Load.
int32_t CUserMgr::Load(const std::string& baseDirectory) {
  ClearUsers();
  cursor_ = -1;
  error_.clear();
  fileState_ = FileState::kUnknown;
  base_ = baseDirectory;
  if (!base_.empty() && base_.back() != '/') base_ += '/';
  if (base_.empty() || base_.front() != '/') {
    // Nothing is made or written relative to the current folder.
    base_.clear();
    error_ = "the user database needs an absolute base directory, not '" + baseDirectory + "'";
    return kUserMgrFileError;
  }
  std::string bytes;
  switch (users::ReadUsersFile(UsersFilePath(), bytes, error_)) {
    case users::ReadResult::kMissing:
      // With no file there is nothing to lose, so Save may create one although this Load reports
      // an error.
      fileState_ = FileState::kWhole;
      return kUserMgrFileError;
    case users::ReadResult::kFailed:
      return kUserMgrFileError;
    case users::ReadResult::kRead:
      break;
  }
  std::string fault;
  // Decodes straight into accounts_. On damage fileState_ is still kUnknown, so the partial list
  // can be looked at but not saved.
  if (!users::DecodeUsers(bytes, accounts_, fault)) {
    error_ = UsersFilePath() + " is damaged " + fault;
    return kUserMgrDamaged;
  }
  fileState_ = FileState::kWhole;
  return kUserMgrOk;
}

int32_t CUserMgr::Save() {
  if (fileState_ != FileState::kWhole) {
    error_ = base_.empty() ? "the user database was never loaded"
                           : UsersFilePath() + " was not read whole; it is left as it is";
    return kUserMgrFileError;
  }
  std::string bytes;
  // Encoded completely in memory first; a list that does not fit never reaches the file.
  if (!users::EncodeUsers(accounts_, bytes)) {
    error_ = "the user database does not fit its file format";
    return kUserMgrFileError;
  }
  if (!users::SaveUsersFile(UsersFilePath(), bytes, error_)) return kUserMgrFileError;
  return kUserMgrOk;
}

int32_t CUserMgr::GetFirst(CUser*& account) {
  // Set even for an empty list, so a GetNext that follows gives a null account and not
  // kUserMgrNoCursor.
  cursor_ = 0;
  if (accounts_.empty()) {
    account = nullptr;
    return kUserMgrEmpty;
  }
  account = accounts_.front().get();
  return kUserMgrOk;
}

// The end of the list is a null account with kUserMgrOk, so loops must test the pointer, not the
// code.
int32_t CUserMgr::GetNext(CUser*& account) {
  account = nullptr;
  if (cursor_ < 0) return kUserMgrNoCursor;
  size_t count = accounts_.size();
  // Stops at count: with two accounts the cursor goes 0, 1, 2 and stays at 2.
  if (static_cast<size_t>(cursor_) < count) ++cursor_;
  if (static_cast<size_t>(cursor_) < count) account = accounts_[cursor_].get();
  return kUserMgrOk;
}

// The result is that of GetFirst: kUserMgrEmpty for an empty list, else kUserMgrOk even when no
// account matches. Callers must test account as well.
int32_t CUserMgr::FindById(uint32_t id, CUser*& account) {
  int32_t result = GetFirst(account);
  while (account != nullptr && account->GetId() != id) GetNext(account);
  return result;
}

int32_t CUserMgr::FindByName(std::string_view name, CUser*& account) {
  int32_t result = GetFirst(account);
  while (account != nullptr && account->GetName() != name) GetNext(account);
  return result;
}

std::string CUserMgr::MakeDirectoryName(std::string_view name) {
  std::string directory = users::DirectoryNameStem(name);
  unsigned n = 0;
  bool clash = true;
  while (clash) {
    // Each new candidate is checked against the whole list again, since it may clash with an
    // account already passed.
    clash = false;
    CUser* account = nullptr;
    for (GetFirst(account); account != nullptr; GetNext(account)) {
      if (users::SameDirectoryName(account->GetDirectory(), directory)) {
        clash = true;
        break;
      }
    }
    // Numbers the last candidate, not the stem, so digits pile up: with SmithJ and SmithJ0 taken,
    // n = 0 gives SmithJ0 and n = 1 gives SmithJ01.
    if (clash) directory = users::NumberedDirectoryName(directory, n++);
  }
  return directory;
}

// Steps up from a random start until the id is free and above kHighestProfileId: a start of 40
// with 256 and 257 taken gives 258.
uint32_t CUserMgr::NewUserId() const {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(ticks));
  uint32_t id = static_cast<uint32_t>(random() % kRandomIdRange);
  std::unordered_set<uint32_t> taken;
  for (const auto& account : accounts_) taken.insert(account->GetId());
  while (id <= kHighestProfileId || taken.count(id) != 0) ++id;
  return id;
}

// A nonzero id and a directory already set are kept as given; no folder is made for the latter.
int32_t CUserMgr::AddUser(std::unique_ptr<CUser> account) {
  if (account == nullptr) return kUserMgrNoFolder;
  if (account->GetId() == 0) account->SetId(NewUserId());
  if (account->GetDirectory().empty()) {
    std::string directory = MakeDirectoryName(account->GetName());
    if (base_.empty() || !platform::MakeDirs(platform::JoinPath(base_, directory))) {
      // errno is taken before the message is built, as building it may change errno.
      int why = base_.empty() ? ENOENT : errno;
      error_ =
          "cannot make the folder '" + directory + "' in '" + base_ + "': " + std::strerror(why);
      return kUserMgrNoFolder;
    }
    account->SetDirectory(std::move(directory));
  }
  accounts_.push_back(std::move(account));
  return kUserMgrOk;
}

// Returns the code it was given, so a caller can set error_ and return in one statement; what
// completes the sentence.
int32_t CUserMgr::FolderFailure(int32_t code, const CUser& account, const char* what) {
  error_ = "the folder '" + account.GetDirectory() + "' of the account '" + account.GetName() +
           "' " + what;
  return code;
}

// Start again with GetFirst afterwards: the cursor keeps its number, which then belongs to the
// account after the deleted one.
int32_t CUserMgr::DeleteUser(uint32_t id) {
  CUser* account = nullptr;
  int32_t result = FindById(id, account);
  if (result != kUserMgrOk || account == nullptr) return result;
  if (users::RemoveAccountFolder(base_, account->GetDirectory()) == users::FolderResult::kRefused) {
    return FolderFailure(kUserMgrFolderRefused, *account, "is not one to remove");
  }
  // Matched by pointer, so the entry that goes is the one whose folder was dealt with, even if
  // another has the same id.
  auto it = std::find_if(accounts_.begin(), accounts_.end(),
                         [account](const auto& held) { return held.get() == account; });
  if (it == accounts_.end()) return kUserMgrNoCursor;
  accounts_.erase(it);
  return kUserMgrOk;
}

int32_t CUserMgr::RenameUser(uint32_t id, const std::string& newName) {
  CUser* account = nullptr;
  int32_t result = FindById(id, account);
  if (result != kUserMgrOk || account == nullptr) return result;
  // Moves the cursor but not the list, so account stays valid. The account's own directory counts
  // as taken: renaming the one in SmithJ to "John Smith" again gives SmithJ0 if that is free.
  std::string directory = MakeDirectoryName(newName);
  switch (users::MoveAccountFolder(base_, account->GetDirectory(), directory)) {
    case users::FolderResult::kRefused:
      return FolderFailure(kUserMgrFolderRefused, *account, "is not one to move");
    case users::FolderResult::kFailed: {
      int moveErrno = errno;
      std::string why = "cannot be moved to '" + directory + "': " + std::strerror(moveErrno);
      return FolderFailure(kUserMgrMoveFailed, *account, why.c_str());
    }
    case users::FolderResult::kDone:
    case users::FolderResult::kMissing:  // nothing to move; the folder is made when needed
      break;
  }
  // Reached only when the folder has moved or there was none, so entry and disk agree.
  account->SetName(newName);
  account->SetDirectory(std::move(directory));
  return kUserMgrOk;
}

// Destroys the accounts, so pointers from the finds are dead. fileState_ stays, so a Save after a
// good Load would write an empty database.
void CUserMgr::ClearUsers() {
  accounts_.clear();
}
