// The manager's conduit entries: what the registry (or the install queue)
// says of one conduit, its library loaded only around each use, the choice
// of the sync type of a run, and the parts of the run record that depend on
// the entry. The lists that hold them are in conduit_list.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/conduit/conduit_api.h"
#include "manager/identity/handheld_user.h"
#include "manager/inventory/db_group.h"
#include "manager/users/user_mgr.h"

class CConduitList;

// What an entry needs of the application. Each member left empty takes the
// default named beside it.
struct ConduitHost {
  // Lines of the session log when the verbose switch or debug bit 0 or 1
  // asks for them. Default: none.
  std::function<void(const std::string& line)> verbose;
  // The debug level (timing lines of a run). Default: 0.
  std::function<uint32_t()> debugLevel;
  // Flash-ROM mode or a flash restore: local folders are not made. Default: off.
  std::function<bool()> flashFlags;
  // A temporary preference was taken from an account: the user database is
  // to be saved. Default: nothing.
  std::function<void()> usersChanged;
};

// Frees the database-pointer array a fill put into the run record (after
// OpenConduit returns) and clears the field.
void FreeRunDatabases(ConduitRunInfo* run);

class CConduitDLL {
 public:
  // The older interface's class-library version.
  static constexpr int32_t kOlderInterface = 0x410;
  // The adapter that runs and configures older-interface conduits.
  static constexpr const char* kAdapterFile = "Vorn41.so";

  CConduitDLL(CConduitList* owner, int32_t creationIndex);
  virtual ~CConduitDLL();
  CConduitDLL(const CConduitDLL&) = delete;
  CConduitDLL& operator=(const CConduitDLL&) = delete;

  // --- Kind-dependent operations.
  virtual bool GetEntryFileName(int32_t index, std::string& out) const;
  // Writes the run record's sync type; false when the choice failed (the
  // record's type is then SYNC_DO_NOTHING).
  virtual bool ChooseSyncType(CHandheldUser* handheld, CUser* account, CUserMgr* users,
                              inventory::CDbGroup* group, ConduitRunInfo* run);
  virtual bool FillRemoteNames(inventory::CDbGroup* group, ConduitRunInfo* run);
  virtual bool PrepareLocalFolder(CUserMgr* users, CUser* account, ConduitRunInfo* run);
  virtual bool GetDefaultSyncType(int32_t& out);
  virtual bool SyncTypeToAction(int32_t& out);
  virtual bool GetActionText(int32_t action, std::string& out) const;
  virtual int32_t ConfigureEntry(CUser* account, ConduitActionRecord* record, int32_t* result);

  // --- Loading and calls.
  bool LoadModule();
  // Frees the library; whatever the module left on the message loop
  // (windows, timers, descriptor watches) is removed first.
  bool UnloadModule();
  bool isLoaded() const { return module_ != nullptr; }
  // -1 without a loaded library or entry point.
  int32_t RunOpenConduit(ConduitCallback callback, ConduitRunInfo* run);
  uint32_t QueryVersion();
  int32_t QueryMfcVersion();
  std::string QueryDisplayName(const CUser* account);
  bool LoadDisplayName(std::string& out, const CUser* account);
  int32_t RunConfigureConduit(ConduitActionRecord* record);
  int32_t ConfigureVia41(ConduitActionRecord* record, int32_t* result);
  int32_t RunConfigure41Conduit(ConduitActionRecord* record, const std::string& fileName);
  const char* GetRemoteName(int32_t index) const;

  // --- What the registry says.
  int32_t creationIndex() const { return creationIndex_; }
  uint32_t creator() const { return creator_; }
  const std::string& settingsKey() const { return settingsKey_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& name() const { return name_; }
  const std::string& title() const { return title_; }
  const std::string& directory() const { return directory_; }
  const std::vector<std::string>& localFiles() const { return localFiles_; }
  const std::vector<std::string>& remoteDatabases() const { return remoteDatabases_; }
  int32_t priority() const { return priority_; }
  CConduitList* owner() const { return owner_; }

  void SetCreator(uint32_t creator) { creator_ = creator; }
  void SetSettingsKey(std::string key) { settingsKey_ = std::move(key); }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  void SetName(std::string name) { name_ = std::move(name); }
  void SetTitle(std::string title) { title_ = std::move(title); }
  void SetDirectory(std::string directory) { directory_ = std::move(directory); }
  void AddLocalFile(std::string name) { localFiles_.push_back(std::move(name)); }
  void AddRemoteDatabase(std::string name) { remoteDatabases_.push_back(std::move(name)); }
  void SetPriority(int32_t priority) { priority_ = priority; }

 protected:
  // The fallback default type of the kind: 0 sync, 4 install, 5 backup.
  virtual int32_t FallbackSyncType() const { return SYNC_FAST; }
  const ConduitHost& host() const;
  void Verbose(const std::string& line) const;

 private:
  // The named entry point of the loaded library, or null.
  template <typename Fn>
  Fn* Symbol(const char* name) const {
    return reinterpret_cast<Fn*>(SymbolAddress(name));
  }
  void* SymbolAddress(const char* name) const;
  // Swaps the adapter in for the conduit's own file name around one call.
  bool LoadAdapter(std::string& conduitFile);
  void RestoreAfterAdapter(std::string& conduitFile);

  void* module_ = nullptr;
  int32_t creationIndex_;
  uint32_t creator_ = 0;
  std::string settingsKey_, fileName_, name_, title_, directory_;
  std::vector<std::string> localFiles_, remoteDatabases_;
  CConduitList* owner_;
  int32_t priority_ = 2;
  int32_t mfcVersion_ = -1;
  int32_t defaultType_ = -1;
  uintptr_t loopOwner_ = 0;  // what the module registers on the message loop
};

class CInstallConduitDLL : public CConduitDLL {
 public:
  using CConduitDLL::CConduitDLL;
  bool GetEntryFileName(int32_t index, std::string& out) const override;
  bool ChooseSyncType(CHandheldUser* handheld, CUser* account, CUserMgr* users,
                      inventory::CDbGroup* group, ConduitRunInfo* run) override;
  bool FillRemoteNames(inventory::CDbGroup* group, ConduitRunInfo* run) override;
  bool GetActionText(int32_t action, std::string& out) const override;

  int32_t kindCode() const { return kindCode_; }
  void SetKindCode(int32_t code) { kindCode_ = code; }
  // The type chosen for its last run.
  int32_t lastSyncType() const { return lastSyncType_; }

 protected:
  int32_t FallbackSyncType() const override { return SYNC_INSTALL; }

 private:
  int32_t kindCode_ = 0;
  int32_t lastSyncType_ = SYNC_DO_NOTHING;
};

class CBackupConduitDLL : public CConduitDLL {
 public:
  using CConduitDLL::CConduitDLL;
  bool ChooseSyncType(CHandheldUser* handheld, CUser* account, CUserMgr* users,
                      inventory::CDbGroup* group, ConduitRunInfo* run) override;
  bool FillRemoteNames(inventory::CDbGroup* group, ConduitRunInfo* run) override;

 protected:
  int32_t FallbackSyncType() const override { return SYNC_BACKUP; }
};
