// The conduit part of a local operation: the local environment (notifiers,
// free space, the run-record template, the database inventory, the restore
// from the user's backup folder), the phases that run the conduits
// (install, sync, install again, backup), the write-back of the user record
// and the clean-up.
#include "manager/app/tandry_app.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "manager/conduit/run_info_template.h"
#include "manager/conduits/conduit_list.h"
#include "manager/inventory/database_list.h"
#include "manager/inventory/handheld_db_inventory.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "manager/strings/tdlang_ids.h"
#include "manager/users/account_folder.h"
#include "platform/files/paths.h"
#include "platform/ui/toolkit/progress_dialog.h"
#include "suite/instqueue/instqueue.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"

namespace app {
namespace {

using inventory::CDbGroup;

constexpr uint32_t kInstallConduitCreator = 0;  // the install conduit's entry
constexpr uint32_t kFlashInstallCreator = 0xFFFFFFFEu;
// The two bits of sessionFlash_. DetermineConfiguration copies this one from flashFlags_;
// RunRestore sets the other when the FlashBackup folder holds a file.
constexpr uint16_t kFlashRomBit = 0x01;
constexpr uint16_t kFlashRestoreBit = 0x02;
constexpr uint32_t kFinishCreator = 0x66696E73;    // 'fins'
constexpr uint32_t kApplicationType = 0x6170706C;  // 'appl'

// Both ends of the window are accepted.
bool VersionInWindow(uint32_t version) {
  return version >= kMinConduitVersion && version <= kMaxConduitVersion;
}

// A run record's database pointers belong to the manager once the run is over.
struct RunRecord {
  ConduitRunInfo info{};
  // Runs on each way out of the function that holds the record, early returns included. A holder
  // that fills databases with pointers of its own must null the field first, as RunRestore does.
  ~RunRecord() { FreeRunDatabases(&info); }
};

// 64 bits: the product of a large disk's blocks and their size does not fit 32.
std::optional<uint64_t> FreeSpace(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. With 50,000,000
  // blocks of 4096 bytes the product is 204,800,000,000, far above the 32-bit limit of
  // 4,294,967,295, so the cast has to come before the multiplication.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Looks at the folder's direct entries only; files in subfolders do not count. A missing or
// unreadable folder sets ec and answers false without throwing.
bool HoldsAFile(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec)) return true;
  }
  return false;
}

}  // namespace

bool CTandryApp::LoadConduitLists() {
  // The callbacks capture this and read its members when they are called, so they follow changes
  // made during the session, such as new sessionFlash_ bits. They must not be called once the
  // application object is gone.
  ConduitHost host;
  host.verbose = [this](const std::string& line) { LogVerbose(line); };
  host.debugLevel = [this] { return debugLevel_; };
  host.flashFlags = [this] { return (sessionFlash_ & (kFlashRomBit | kFlashRestoreBit)) != 0; };
  // A temporary preference used up: the user database is saved at the end.
  host.usersChanged = [this] { usersChanged_ = true; };
  installList_ = std::make_unique<CInstallConduitList>(host);
  syncList_ = std::make_unique<CConduitList>(host);
  backupList_ = std::make_unique<CBackupConduitList>(host);
  installList_->LoadInstallConduits();
  syncList_->LoadSyncConduits();
  backupList_->LoadBackupConduit();
  return true;
}

// Runs one whole session: set-up, conduit phases, write-back of the user record, clean-up. A fatal
// result skips the remaining work but not the clean-up. Results that are not fatal have gone
// through RecordResult by then, and the caller gets 0 for them.
SyncResult CTandryApp::PerformSync() {
  AddLogEntry(Text(IDS_OPERATION_STARTED), 1);
  SyncResult result = SetUpLocalEnvironment();
  bool fatal = RecordResult(result);
  // With the restore bit set, the flash restore done during set-up was the whole operation, so no
  // conduit phase follows it.
  if (!fatal && (sessionFlash_ & kFlashRestoreBit) == 0) result = RunConduitPhases(fatal);
  if (!fatal) {
    result = handheldUser_ ? handheldUser_->WriteUserBack(currentUser_) : SR_MGR_USER;
    fatal = RecordResult(result);
  }
  // Set before the clean-up, which reads lastResult_ to tell the notifiers whether the session
  // ended well.
  lastResult_ = result;
  CleanUpLocalEnvironment();
  if (!fatal) return 0;
  SessionStatus().m_bFatalSeen = 1;
  return result;
}

// Asks the notifiers, checks the disk, builds the run-record template, announces the start and
// then determines the configuration. The template must come before that last step, because the
// restore inside it copies runTemplate_.
SyncResult CTandryApp::SetUpLocalEnvironment() {
  LogVerbose("Setting up local Tandry environment.");
  sessionProblems_ = 0;
  SyncResult result = NotifySyncOK();
  if (IsFatal(result)) {
    SyncAddLogEntry(Text(IDS_HH_NOTIFIER_REFUSED).c_str());
  } else {
    result = CheckDiskSpace();
    // Any result but 0 ends the set-up here, before the notifiers are told of a start.
    if (result != 0) {
      SyncAddLogEntry(Text(IDS_HH_NO_DISK_SPACE).c_str());
      return result;
    }
    RunInfoSessionFacts facts;
    facts.cameThroughCradle = SessionStatus().m_nCradleLink == 1;
    // Without a user or a handheld record the facts keep their defaults.
    if (currentUser_) {
      facts.userName = currentUser_->GetName();
      facts.accountSyncedBefore = currentUser_->IsSynchronised();
    }
    if (handheldUser_) {
      facts.userRecordRead = handheldUser_->isRead();
      facts.handheldUserId = handheldUser_->record().userId;
      facts.lastSyncPcId = handheldUser_->record().lastSyncPcId;
    }
    BuildRunInfoTemplate(runTemplate_, facts, [this](const std::string& line) {
      if (verbose_ || (debugLevel_ & 0x03) != 0) LogWriteLine(line.c_str(), kLogPlain, 0);
    });
    result = NotifySyncStarted();
    if (IsFatal(result)) {
      SyncAddLogEntry(Text(IDS_HH_NOTIFIER_NO_START).c_str());
    } else {
      SetProgressStatus(Text(IDS_DETERMINING_CONFIGURATION));
      SetProgressIndicator(platform::ui::kStartAnimation);
      result = DetermineConfiguration();
    }
  }
  // A cancel replaces only a success here, so an earlier error stays visible. The conduit
  // functions further down let the cancel win over their result.
  if (result == 0 && cancel_) result = SR_MGR_CANCELLED;
  return result;
}

SyncResult CTandryApp::CheckDiskSpace() {
  const std::string directory = userMgr_ ? userMgr_->GetBaseDirectory() : std::string();
  // Without a folder there is no disk to measure, and that is reported as a disk space failure
  // rather than passed over.
  if (directory.empty()) {
    LogVerbose("Could not validate disk space: no directory.");
    return SR_MGR_DISK_SPACE;
  }
  const std::optional<uint64_t> available =
      seams_.freeSpace ? seams_.freeSpace(directory) : FreeSpace(directory);
  if (!available) {
    LogVerbose(Filled(IDS_DISK_SPACE_FAILED, {int64_t{errno}}));
    return SR_MGR_DISK_SPACE;
  }
  // The comparison is strict: with 1000 bytes required, 1000 available are refused and 1001 pass.
  if (*available > requiredDiskspace_) return 0;
  LogVerbose("User Directory:   " + directory + ".");
  LogVerbose(platform::FormatPrintf("TOTAL AVAILABLE SPACE: (%llu).",
                                    static_cast<unsigned long long>(*available)));
  LogVerbose(platform::FormatPrintf("MINIMUM REQUIRED SPACE: (%u).", requiredDiskspace_));
  return SR_MGR_DISK_SPACE;
}

SyncResult CTandryApp::DetermineConfiguration() {
  // An existing inventory means this session is already configured, so neither the restore nor the
  // database list runs twice. CleanUpLocalEnvironment drops the inventory, and the next session
  // starts afresh.
  if (inventory_) return 0;
  inventory::InventoryHost host;
  host.flashRom = [this] { return (sessionFlash_ & kFlashRomBit) != 0; };
  host.verbose = [this] { return verbose_; };
  host.addLogEntry = [this](const std::string& text, int flag) { AddLogEntry(text, flag); };
  host.text = [this](unsigned id) { return Text(id); };
  inventory_ = std::make_unique<inventory::CHandheldDbInventory>(host);
  ReadFlashMode();
  // Replaces just the ROM bit and keeps the others: 0x03 with flashFlags_ at 0 becomes 0x02, and
  // 0x00 with flashFlags_ at 1 becomes 0x01.
  sessionFlash_ = static_cast<uint16_t>((sessionFlash_ & ~kFlashRomBit) | (flashFlags_ & 1u));
  SyncResult result = SR_MGR_TASKS;
  if (sessionFlash_ & kFlashRomBit) {
    SetProgressStatus(Text(IDS_DETERMINING_CONFIGURATION));
    SetProgressIndicator(platform::ui::kStartAnimation);
    result = inventory_->ReadList();
    if (!IsFatal(result) && !inventory_->GroupForFlash()) result = SR_MGR_TASKS;
  } else {
    bool restoreRan = false;
    // The restore comes before ReadList, so that the inventory is taken from the handheld as the
    // restore leaves it. Outside a flash restore its error is logged and the session continues,
    // with result taken from ReadList.
    SyncResult restored = RunRestore(&restoreRan);
    if (restored != 0) AddLogEntry(Text(IDS_RESTORE_ERROR), 0);
    if (sessionFlash_ & kFlashRestoreBit) {
      // The flash restore is the whole operation: it ran, or the session
      // says why not instead of ending "successful" with nothing done.
      if (!restoreRan) {
        AddLogEntry(Text(IDS_FLASH_RESTORE_NOT_DONE), 0);
        if (restored == 0) restored = SR_MGR_CONDUITS;
      }
      return cancel_ ? SR_MGR_CANCELLED : restored;
    }
    SetProgressStatus(Text(IDS_DETERMINING_CONFIGURATION));
    SetProgressIndicator(platform::ui::kStartAnimation);
    result = inventory_->ReadList();
    if (!IsFatal(result)) {
      if (inventory_->GroupByApplication()) {
        // The phases look up a group by the conduit's creator and skip or end without one, so
        // install and backup entries get their groups here.
        AddInstallGroups();
        AddBackupGroups();
      } else {
        result = SR_MGR_TASKS;
      }
    }
  }
  return cancel_ ? SR_MGR_CANCELLED : result;
}

// Each phase calls this first. The order of the checks decides which code is reported when several
// things are absent, and a result of 0 guarantees the user, handheld user and inventory that the
// phases then use without asking again.
SyncResult CTandryApp::CheckConfiguration() const {
  const int32_t sizes[] = {installList_ ? installList_->GetSize() : 0,
                           syncList_ ? syncList_->GetSize() : 0,
                           backupList_ ? backupList_->GetSize() : 0};
  // A negative size in one list is refused even if the others hold entries; three empty lists are
  // refused too.
  if (sizes[0] < 0 || sizes[1] < 0 || sizes[2] < 0 || sizes[0] + sizes[1] + sizes[2] == 0)
    return SR_MGR_CONDUITS;
  if (!handheldUser_ || !currentUser_) return SR_MGR_USER;
  if (!inventory_ || inventory_->EntryCount() == 0) return SR_MGR_TASKS;
  if (!logOpen_) return SR_MGR_LOG_FILE;
  return 0;
}

// Hands back the last phase's result and, through fatal, whether the session must stop. Each
// result is recorded as soon as it arrives, since the next phase overwrites it.
SyncResult CTandryApp::RunConduitPhases(bool& fatal) {
  SyncResult result = RunInstallConduits();
  fatal = RecordResult(result);
  if (!fatal) {
    result = RunSyncConduits();
    fatal = RecordResult(result);
  }
  // The second install pass picks up what was queued after the first one. A flash ROM session
  // leaves it out and goes straight to the backup phase.
  if ((sessionFlash_ & kFlashRomBit) == 0) {
    if (fatal) return result;
    result = RunInstallConduits();
    fatal = RecordResult(result);
  }
  if (!fatal) {
    result = FinishBackupPhase();
    fatal = RecordResult(result);
  }
  return result;
}

SyncResult CTandryApp::RunInstallConduits() {
  SyncResult result = CheckConfiguration();
  if (result != 0) return result;
  for (int32_t i = 0; i < installList_->GetSize() && !IsFatal(result); ++i) {
    auto* entry = static_cast<CInstallConduitDLL*>(installList_->GetAt(i));
    CDbGroup* group = inventory_->FindGroup(entry->creator());
    if (!group) continue;
    // The flash entry is made pending without asking the queue; the other entries must have
    // something queued for this user.
    if ((sessionFlash_ & kFlashRomBit) && entry->creator() == kFlashInstallCreator) {
      group->SetStatus(inventory::GROUP_PENDING);
    } else {
      // With nothing queued the group is done and the conduit is not even loaded.
      if (CountPendingInstalls(currentUser_->GetName().c_str(), entry->kindCode()) <= 0) {
        group->SetStatus(inventory::GROUP_DONE);
        continue;
      }
      // Lets the second pass run a group that the first one finished. A group done in pass one
      // because its count was 0 becomes pending in pass two if the count is now 1. A failed group
      // stays failed and is not tried again.
      if (group->status() == inventory::GROUP_DONE && entry->lastSyncType() != SYNC_DO_NOTHING)
        group->SetStatus(inventory::GROUP_PENDING);
    }
    LogVerbose("   Detected installation request");
    if (group->status() == inventory::GROUP_PENDING)
      result = RunConduit(*group, *entry, IDS_INSTALLING_APPLICATIONS, false);
  }
  return cancel_ ? SR_MGR_CANCELLED : result;
}

SyncResult CTandryApp::RunSyncConduits() {
  SyncResult result = CheckConfiguration();
  if (result != 0) return result;
  for (int32_t i = 0; i < syncList_->GetSize() && !IsFatal(result); ++i) {
    CConduitDLL* entry = syncList_->GetAt(i);
    // A conduit whose creator has no group in the inventory is passed over without an error.
    // Unlike the install phase, this one does not look at the group's status.
    if (CDbGroup* group = inventory_->FindGroup(entry->creator()))
      result = RunConduit(*group, *entry, IDS_SYNCHRONIZING, true);
  }
  // Called after the loop even if a fatal result ended it early, and before the backup phase looks
  // for its pending group.
  inventory_->HandBackupsToOthers();
  return result;
}

SyncResult CTandryApp::RunConduit(CDbGroup& group, CConduitDLL& entry, unsigned statusText,
                                  bool useName) {
  LogVerbose("Attempting to synchronize with conduit:  " + entry.fileName());
  RunRecord run;
  bool folderReady = false;
  // There are two kinds of failure. Without the local folder the run ends here; if just the remote
  // names failed, the conduit still runs and its result replaces the failed status set here.
  if (!FillRunInfo(group, entry, run.info, &folderReady)) {
    group.SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Failed to set sync properties");
    // A conduit without its folder would write its files elsewhere: it is
    // not run, as the backup phase does not run one.
    if (!folderReady) return cancel_ ? SR_MGR_CANCELLED : 0;
  }
  // A library that does not load fails its own group only. The answer is 0, so the session goes on
  // with the next conduit.
  if (!entry.LoadModule()) {
    group.SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Failed to load conduit DLL");
    return cancel_ ? SR_MGR_CANCELLED : 0;
  }
  if (!VersionInWindow(entry.QueryVersion())) {
    group.SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Invalid conduit version");
  }
  // A conduit set to do nothing is still called, but the progress text stays as it was.
  if (run.info.syncType != SYNC_DO_NOTHING) {
    SetProgressStatus(useName ? Filled(statusText, {entry.QueryDisplayName(currentUser_)})
                              : Text(statusText));
  }
  LogVerbose("   Loading   " + entry.fileName() + "   conduit");
  SyncResult result = CallOpenConduit(entry, run.info);
  entry.UnloadModule();
  result = JudgeConduitResult(entry, result);
  if (result != 0) {
    group.SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Conduit failed");
  } else {
    group.SetStatus(inventory::GROUP_DONE);
    LogVerbose("   Conduit successful");
  }
  return cancel_ ? SR_MGR_CANCELLED : result;
}

SyncResult CTandryApp::JudgeConduitResult(CConduitDLL& entry, SyncResult result) {
  // Only results whose low 16 bits are all ones are logged and counted here. -1 (0xFFFFFFFF) and
  // 0x0001FFFF qualify; 4114 (0x1012) does not and is returned as it is.
  if (result != 0 && (static_cast<uint32_t>(result) & 0xFFFFu) == 0xFFFFu) {
    std::string name = entry.title();
    if (name.empty()) name = entry.fileName();
    std::string line = Filled(IDS_CONDUIT_ERROR, {name, GetErrorText(result)});
    // The table's text ends in a printf "(%X)" beside its positional parts.
    if (const size_t at = line.find("%X"); at != std::string::npos) line.replace(at, 2, "FFFF");
    AddLogEntry(line, 0);
    ++sessionProblems_;
    // -1 is turned into success after it has been logged and counted, so RunConduit marks the
    // group done and the session continues. 0x0001FFFF would be logged as well but returned
    // unchanged.
    if (result == -1) return 0;
  }
  return result;
}

bool CTandryApp::FillRunInfo(CDbGroup& group, CConduitDLL& entry, ConduitRunInfo& run,
                             bool* folderReady) {
  // The template goes in first, because the steps below overwrite parts of it for this conduit.
  CopyRunInfoTemplate(runTemplate_, run);
  run.creator = group.key();
  const bool logging = verbose_ || (debugLevel_ & 0x03) != 0;
  // The strict comparison leaves room for the terminating zero that is copied along. A longer key
  // is not cut short; the template's key and root stay in place.
  if (entry.settingsKey().size() < sizeof run.registryKey) {
    std::memcpy(run.registryKey, entry.settingsKey().c_str(), entry.settingsKey().size() + 1);
    run.registryRoot = kConduitRegistryRoot;
    if (logging)
      LogWriteLine(entry.settingsKey().empty() ? "   No Registry Key"
                                               : ("   Key is " + entry.settingsKey()).c_str(),
                   kLogPlain, 0);
  }
  // A false answer changes only what is logged. Success of the whole fill depends on the folder
  // and the remote names.
  const bool chosen =
      entry.ChooseSyncType(handheldUser_.get(), currentUser_, userMgr_.get(), &group, &run);
  if (logging)
    LogWriteLine(chosen ? SyncTypeLogText(run.syncType) : SyncTypeLogText(SYNC_DO_NOTHING),
                 kLogPlain, 0);
  const bool folder = entry.PrepareLocalFolder(userMgr_.get(), currentUser_, &run);
  if (folderReady) *folderReady = folder;
  // The names are not asked for without a folder. Callers that need to tell the two failures apart
  // read folderReady.
  const bool names = folder && entry.FillRemoteNames(&group, &run);
  return folder && names;
}

SyncResult CTandryApp::CallOpenConduit(CConduitDLL& entry, ConduitRunInfo& run) {
  LogWriteLine("", kLogSectionStart, 0);
  LogWriteLine("", kLogSectionEndOk, 0);
  const SyncResult result = entry.RunOpenConduit(&OnConduitNotice, &run);
  // Adds only the low 16 bits of the count: 0x00010003 adds 3. A failure logged later by
  // JudgeConduitResult comes on top of this.
  sessionProblems_ += LogCountProblems() & 0xFFFF;
  return result;
}

// Runs the backup and, in a flash ROM session, then tells the handheld module how it went: action
// 1 after a reboot request if the backup group is done, otherwise action 2. A backup that was
// skipped while its group is still pending therefore also sends 2.
SyncResult CTandryApp::FinishBackupPhase() {
  const SyncResult result = RunBackupConduit();
  if (sessionFlash_ & kFlashRomBit) {
    const CDbGroup* backup =
        inventory_ ? inventory_->FindGroup(inventory::kBackupGroupKey) : nullptr;
    ModuleCallBlock call{};
    call.creator = kFinishCreator;
    call.type = kApplicationType;
    if (backup && backup->status() == inventory::GROUP_DONE) {
      SyncRebootSystem();
      call.actionCode = 1;
    } else {
      call.actionCode = 2;
    }
    SyncCallRemoteModule(&call);
  }
  return cancel_ ? SR_MGR_CANCELLED : result;
}

SyncResult CTandryApp::RunBackupConduit() {
  // User ids up to 255 get no backup, and RunRestore draws the same line. No user at all is left
  // to CheckConfiguration, which answers SR_MGR_USER.
  if (currentUser_ && currentUser_->GetId() <= 255) return 0;
  SyncResult result = CheckConfiguration();
  if (result != 0) return result;
  CDbGroup* group = inventory_->FindGroup(inventory::kBackupGroupKey);
  if (!group || group->status() != inventory::GROUP_PENDING) return cancel_ ? SR_MGR_CANCELLED : 0;
  CConduitDLL* entry = backupList_->FindByCreator(inventory::kBackupGroupKey);
  // The entry is checked before anything of it is used.
  if (!entry) {
    group->SetStatus(inventory::GROUP_FAILED);
    return cancel_ ? SR_MGR_CANCELLED : 0;
  }
  LogVerbose("Attempting to synchronize with conduit:  " + entry->fileName());
  RunRecord run;
  // No folderReady is passed, so missing remote names stop the backup as well, where RunConduit
  // would go on.
  if (!FillRunInfo(*group, *entry, run.info)) {
    group->SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Failed to set sync properties");
    return cancel_ ? SR_MGR_CANCELLED : 0;
  }
  // The chosen sync type can turn the backup into a restore. The install conduit then runs
  // instead, with the record already filled for the backup group, and the null check below covers
  // a list without such an entry.
  const bool restore = run.info.syncType == SYNC_INSTALL;
  std::string savedName;
  bool renamed = false;
  if (restore) {
    entry = installList_->FindByCreator(kInstallConduitCreator);
  } else if (sessionFlash_ & kFlashRomBit) {
    // Trailing separators must go, or parent_path would merely drop the slash. "/u/acct/Backup/"
    // has to lead to "/u/acct/FlashBackup", the folder RunRestore looks in, and not to
    // "/u/acct/Backup/FlashBackup".
    std::string folder = run.info.localFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const std::string flash =
        platform::JoinPath(std::filesystem::path(folder).parent_path().string(), "FlashBackup");
    // The copy is the path plus a slash and the terminating zero, hence size() + 2 bytes. If the
    // folder cannot be made or the path does not fit, localFolder keeps the ordinary backup
    // folder.
    if (platform::MakeDirs(flash) && flash.size() + 1 < sizeof run.info.localFolder)
      std::memcpy(run.info.localFolder, (flash + "/").c_str(), flash.size() + 2);
    // The entry belongs to the list and outlives this run, so its name is swapped for the call
    // only and put back below, after loading, unloading and logging have used the new one.
    savedName = entry->name();
    entry->SetName("savecond.dll");
    renamed = true;
  }
  if (!entry) {
    group->SetStatus(inventory::GROUP_FAILED);
  } else if (!entry->LoadModule()) {
    group->SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Failed to load conduit DLL");
  } else if (!VersionInWindow(entry->QueryVersion())) {
    entry->UnloadModule();
    group->SetStatus(inventory::GROUP_FAILED);
    LogVerbose("   Invalid conduit version");
  } else {
    SetProgressStatus(Text(restore ? IDS_RESTORING_DATABASES : IDS_BACKING_UP_DATABASES));
    LogVerbose("   Loading   " + entry->fileName() + "   conduit");
    result = CallOpenConduit(*entry, run.info);
    entry->UnloadModule();
    // -1 does not stop a session here either.
    result = JudgeConduitResult(*entry, result);
    // Only a fatal result fails the group here, while RunConduit fails it for any result but 0.
    // FinishBackupPhase relies on this status to choose its action code.
    group->SetStatus(IsFatal(result) ? inventory::GROUP_FAILED : inventory::GROUP_DONE);
  }
  if (renamed) entry->SetName(savedName);
  return cancel_ ? SR_MGR_CANCELLED : result;
}

// Restores the user's databases from the account folder by running the install conduit with a
// SYNC_INSTALL record. ran becomes true only once a conduit has been called, so the caller can
// tell a restore that succeeded from one that never took place; both can answer 0.
SyncResult CTandryApp::RunRestore(bool* ran) {
  if (ran) *ran = false;
  if (!currentUser_ || currentUser_->GetId() < 256) return 0;
  const auto accountFolder =
      users::AccountFolderPath(userMgr_->GetBaseDirectory(), currentUser_->GetDirectory());
  if (!accountFolder) return 0;
  const std::string flashFolder = platform::JoinPath(*accountFolder, "FlashBackup");
  std::string folder;
  if (HoldsAFile(flashFolder)) {
    // From here on the session counts as a flash restore: DetermineConfiguration returns without
    // reading the inventory, and PerformSync skips the conduit phases.
    sessionFlash_ |= kFlashRestoreBit;
    folder = flashFolder + "/";
  } else {
    // The backup conduit's folder: one spelling for both.
    folder = platform::JoinPath(*accountFolder, "Backup");
  }
  SyncResult result = 0;
  for (int32_t i = 0; i < installList_->GetSize() && !IsFatal(result); ++i) {
    CConduitDLL* entry = installList_->GetAt(i);
    if (entry->creator() != kInstallConduitCreator) continue;
    RunRecord run;
    CopyRunInfoTemplate(runTemplate_, run.info);
    // The restore comes before the inventory is grouped, so an empty temporary group serves for
    // the remote names.
    CDbGroup group(0);
    // A restore needs either a first sync of the handheld or a handheld user with profile data.
    // Otherwise the flash bit is taken back, so that the session goes on as an ordinary one.
    if (run.info.firstSync != FIRST_SYNC_HANDHELD &&
        !(handheldUser_ && handheldUser_->HasProfileData())) {
      sessionFlash_ &= static_cast<uint16_t>(~kFlashRestoreBit);
      continue;
    }
    run.info.creator = 0;
    if (!entry->PrepareLocalFolder(userMgr_.get(), currentUser_, &run.info) ||
        !entry->FillRemoteNames(&group, &run.info))
      continue;
    LogVerbose("Attempting to restore with conduit: " + entry->fileName());
    // Must follow PrepareLocalFolder, which is given the same record, so that the restore folder
    // is the one that stays. A path too long for the field leaves the earlier folder in place.
    if (folder.size() < sizeof run.info.localFolder)
      std::memcpy(run.info.localFolder, folder.c_str(), folder.size() + 1);
    LogVerbose("Path change for Restore");
    LogVerbose(std::string("Local path is ") + run.info.localFolder);
    inventory::InventoryHost host;
    host.verbose = [this] { return verbose_; };
    host.addLogEntry = [this](const std::string& text, int flag) { AddLogEntry(text, flag); };
    host.text = [this](unsigned id) { return Text(id); };
    std::vector<DatabaseListEntry> list;
    result = inventory::ReadDatabaseList(host, list);
    // The record takes pointers to the entries, which stay in list. They are gathered after the
    // list is complete, because growing the vector would move the entries and leave the pointers
    // dangling.
    std::vector<DatabaseListEntry*> pointers;
    for (DatabaseListEntry& e : list) pointers.push_back(&e);
    run.info.databases = pointers.empty() ? nullptr : pointers.data();
    run.info.count = static_cast<int32_t>(pointers.size());
    run.info.syncType = SYNC_INSTALL;
    if (entry->LoadModule()) {
      if (VersionInWindow(entry->QueryVersion())) {
        SetProgressStatus(Text(IDS_RESTORING_DATABASES));
        LogVerbose("   Loading   " + entry->fileName() + "   conduit");
        result = JudgeConduitResult(*entry, CallOpenConduit(*entry, run.info));
        // Set for any outcome of the call. A library that does not load or has a version outside
        // the window leaves it false, and a flash session then logs that the restore was not done.
        if (ran) *ran = true;
      } else {
        LogVerbose("   Invalid conduit version");
      }
      entry->UnloadModule();
    } else {
      LogVerbose("   Failed to load conduit DLL");
    }
    // The pointers were ours, not an allocation of the fill.
    run.info.databases = nullptr;
  }
  if (result == 0 && (sessionFlash_ & kFlashRestoreBit)) {
    std::error_code ec;
    // The error code form keeps a folder that still holds files from raising an exception.
    std::filesystem::remove(flashFolder, ec);  // only when it is empty
  }
  return result;
}

void CTandryApp::AddInstallGroups() {
  // A null list adds no groups.
  for (int32_t i = 0; installList_ && i < installList_->GetSize(); ++i)
    inventory_->AddGroup(installList_->GetAt(i)->creator());
}

void CTandryApp::AddBackupGroups() {
  for (int32_t i = 0; backupList_ && i < backupList_->GetSize(); ++i)
    inventory_->AddGroup(backupList_->GetAt(i)->creator());
}

// Also runs after a fatal result, so it tests the user manager and the user before using them. The
// notifiers hear the outcome from lastResult_, and the user database is written only if something
// marked it as changed.
SyncResult CTandryApp::CleanUpLocalEnvironment() {
  LogVerbose("Cleaning up local Tandry environment.");
  NotifySyncEnded(!IsFatal(lastResult_));
  inventory_.reset();
  if (usersChanged_ && userMgr_) userMgr_->Save();
  usersChanged_ = false;
  RecordLastSync(time(nullptr));
  if (currentUser_) SetLastUserName(currentUser_->GetName());
  UpdateTrayTip(Text(IDS_TRAY_TIP_PREFIX) + GetLastSyncText());
  return 0;
}

}  // namespace app
