// The user database: the desktop accounts in memory, kept on disk in
// users.dat in the base directory (the suite's core directory), where each
// account also has its folder. Other programs of the suite read and write
// the same file.
//
// users.dat is replaced only when this database read it whole or found it
// missing: after a file that could not be read or was damaged, Save refuses,
// so that no account another program wrote is lost to a partial copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manager/users/user.h"

inline constexpr int32_t kUserMgrOk = 0;
inline constexpr int32_t kUserMgrFileError = 2;      // users.dat not read or not written
inline constexpr int32_t kUserMgrEmpty = 3;          // no account
inline constexpr int32_t kUserMgrNoCursor = 4;       // GetNext before GetFirst; not in the list
inline constexpr int32_t kUserMgrNoFolder = 5;       // an account's folder could not be made
inline constexpr int32_t kUserMgrFolderRefused = 6;  // an account's folder is not one to touch
inline constexpr int32_t kUserMgrDamaged = 7;        // users.dat does not follow its format
inline constexpr int32_t kUserMgrMoveFailed = 8;     // an account's folder could not be moved

class CUserMgr {
 public:
  CUserMgr() = default;
  CUserMgr(const CUserMgr&) = delete;
  CUserMgr& operator=(const CUserMgr&) = delete;

  // Keeps the base directory (an absolute folder; '/' is appended when
  // missing), then replaces the accounts with those of base/users.dat. A
  // missing file gives kUserMgrFileError and an empty database; a damaged one
  // gives kUserMgrDamaged with the accounts read whole before the fault.
  int32_t Load(const std::string& baseDirectory);
  // kUserMgrFileError when the file cannot be written or may not be
  // replaced (see above); the accounts in memory stay as they are.
  int32_t Save();

  // The cursor is shared: the finds and MakeDirectoryName move it too.
  int32_t GetFirst(CUser*& account);
  int32_t GetNext(CUser*& account);
  int32_t FindById(uint32_t id, CUser*& account);
  int32_t FindByName(std::string_view name, CUser*& account);  // exact, case-sensitive

  // An id of 0 gets NewUserId; an empty directory gets MakeDirectoryName and
  // its folder is made. On failure (kUserMgrNoFolder) the account is
  // destroyed, not added.
  int32_t AddUser(std::unique_ptr<CUser> account);
  // Removes the account and its folder tree. A folder that is empty,
  // absolute, holds "..", or lies behind a symbolic link is refused
  // (kUserMgrFolderRefused) and the account stays. 0 when no account has the
  // id. The file is not saved.
  int32_t DeleteUser(uint32_t id);
  // The name and a new directory for it, with the folder moved there. When
  // the folder is refused or cannot be moved, nothing changes. The file is
  // not saved.
  int32_t RenameUser(uint32_t id, const std::string& newName);

  // The folder name for an account name, unique among the accounts without
  // regard to case: "John Smith" gives SmithJ, then SmithJ0, then SmithJ01.
  std::string MakeDirectoryName(std::string_view name);
  // A random id above 255 that no account has.
  uint32_t NewUserId() const;
  void ClearUsers();

  // Ends in '/'; empty until a Load given an absolute folder.
  const std::string& GetBaseDirectory() const { return base_; }
  // What went wrong in the last call that failed.
  const std::string& LastError() const { return error_; }

 private:
  enum class FileState { kUnknown, kWhole };

  std::string UsersFilePath() const;
  int32_t FolderFailure(int32_t code, const CUser& account, const char* what);

  std::string base_;
  std::vector<std::unique_ptr<CUser>> accounts_;
  int32_t cursor_ = -1;
  FileState fileState_ = FileState::kUnknown;
  std::string error_;
};
