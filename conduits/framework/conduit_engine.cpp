/*
 * Runs one conduit from start to end: it picks the kind of run from the sync type, and for a
 * record sync takes the databases one after another. For each it opens the handheld side, then the
 * desktop tables, syncs categories before records, compares the record counts, saves the desktop
 * file and only then resets the handheld's flags. The steps share runInfo_, whose sync type the
 * opening steps may change, along with dbHandle_ and the tables. A link error ends the handheld
 * calls at once, while other errors still reach the close. Conduits supply their tables, records
 * and texts through the base operations, which here mostly do nothing or fail.
 */
#include "conduits/framework/conduit_engine.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "synclib/sync_api.h"

namespace {

constexpr uint8_t kOpenReadWrite = 0xE0;
constexpr size_t kLogNameSize = 40;
// The backup copy is read whole; a desktop file is far below this.
constexpr size_t kMaxDesktopFileBytes = size_t{1} << 30;

// A text field of the run record, which need not end in a NUL.
std::string_view FieldText(const char* field, size_t size) {
  return std::string_view(field, strnlen(field, size));
}

}  // namespace

bool IsCommsError(int32_t code) {
  // -1 has every bit set, 0x2000 included, and would otherwise pass for a link error.
  if (code == -1 || (code & 0x2000) == 0) return false;
  // The record tables' codes share the bit; without the fatal bit they are
  // desktop failures, not a lost link.
  const int32_t plain = code & ~SR_FATAL;
  // For example, 0x6001 alone is a table code and gives false, while the same value with SR_FATAL
  // set counts as a lost link.
  const bool tableCode = (code & SR_FATAL) == 0 && plain >= 0x6001 && plain <= 0x6FFF;
  return !tableCode;
}

bool IsHandheldFull(int32_t code) {
  return code == SR_REMOTE_MEMORY || code == SR_NO_SPACE;
}

// The run record is copied, so the engine can change the sync type during a run without touching
// the caller's. If the product id buffer can't be allocated, systemInfo_ simply goes without one.
CConduitEngine::CConduitEngine(ConduitCallback callback, const ConduitRunInfo* info,
                               HLANG languageLibrary, const OwnStringTable& ownTexts)
    : callback_(callback),
      runInfo_(*info),
      languageLibrary_(languageLibrary),
      ownTexts_(ownTexts),
      productId_(new (std::nothrow) uint8_t[kProductIdSize]()) {
  if (productId_) {
    systemInfo_.productId = productId_.get();
    systemInfo_.productIdBufSize = static_cast<uint8_t>(kProductIdSize);
  }
}

CConduitEngine::~CConduitEngine() {
  // The order the conduits rely on: the adaptor first, the buffers last.
  adaptor_.reset();
  archiveTable_.reset();
  // This pointer was borrowed from mainTable_, so it is dropped before the table goes.
  desktopCategories_ = nullptr;
  mainTable_.reset();
  backupTable_.reset();
  scratchTable_.reset();
  handheldCategories_.reset();
  appInfo_.buffer = nullptr;
  appInfoStorage_.reset();
  systemInfo_.productId = nullptr;
  productId_.reset();
}

int32_t CConduitEngine::Run() {
  if (const int32_t r = SyncReadSystemInfo(&systemInfo_); r != 0) return r;
  switch (runInfo_.syncType) {
    case SYNC_FAST:
    case SYNC_SLOW:
    case SYNC_HANDHELD_OVERWRITES:
    case SYNC_DESKTOP_OVERWRITES:
      return RunRecordSync();
    case SYNC_INSTALL:
    case SYNC_PROFILE_INSTALL:
      return RunInstall();
    case SYNC_BACKUP:
      return RunBackup();
    case SYNC_DO_NOTHING:
      return RunDoNothing();
  }
  return kUnknownSyncType;
}

// The storage owns the buffer and the block only points to it, so the storage must outlive the
// block's use. The block is cleared first, because the reset frees any earlier buffer and a failed
// allocation must leave no stale pointer or size.
int32_t CConduitEngine::AllocRecordBuffer(HandheldRecordBlock* block, uint16_t size,
                                          std::unique_ptr<uint8_t[]>& storage) {
  block->bufferSize = 0;
  block->buffer = nullptr;
  storage.reset(new (std::nothrow) uint8_t[size]());
  if (!storage) return kNoConversionBuffer;
  block->buffer = storage.get();
  block->bufferSize = size;
  return 0;
}

// A conduit has to replace this: with -1 the run ends in kNoScratchTable as soon as the handheld
// database is open.
int32_t CConduitEngine::CreateTable(std::unique_ptr<CBaseTable>&) {
  return -1;
}

int32_t CConduitEngine::CreateRecord(std::unique_ptr<CBaseRecord>&, CBaseTable&, int16_t) {
  return -1;
}

void CConduitEngine::SetArchiveExtension() {}

// --- The record run -----------------------------------------------------------

int32_t CConduitEngine::RunRecordSync() {
  int32_t token = 0;
  if (const int32_t r = SyncRegisterConduit(&token); r != 0) return r;
  LogWriteLine("", kLogSectionStart, 0);
  LogActivity endActivity = kLogSectionEndOk;
  std::memset(&appInfo_, 0, sizeof appInfo_);

  int32_t error = 0;
  // The first database that fails ends the loop, and the ones after it are not synced.
  for (; dbIndex_ < dbCount_ && error == 0; ++dbIndex_) error = SyncCurrentDatabase(endActivity);

  // Nothing to copy from a handheld without the database.
  if (error == SR_NOT_FOUND && runInfo_.syncType == SYNC_HANDHELD_OVERWRITES) error = 0;
  if (error != 0) endActivity = kLogSectionEndError;
  char name[kLogNameSize] = {};
  GetLogConduitName(name, sizeof name);
  // GetLogConduitName may fill the buffer to its last byte, so the end is set here.
  name[sizeof name - 1] = '\0';
  LogWriteLine(name, endActivity, 0);
  if (!IsCommsError(error)) {
    const int32_t unregistered = SyncUnRegisterConduit(token);
    // Only a lost link counts at this point; other failures to unregister leave the result as it
    // is.
    if (error == 0 && IsCommsError(unregistered)) error = unregistered;
  }
  return error;
}

// Each step up to the record sync runs only if the one before it gave 0. After that, an ordinary
// error still goes through the count check and the close, and only a lost link returns early.
int32_t CConduitEngine::SyncCurrentDatabase(LogActivity& endActivity) {
  int32_t error = OpenRemoteDatabase();
  if (error == 0) error = OpenDesktopTables();
  if (error == 0) {
    PrepareDesktopRecords();
    error = ReadHandheldCategories();
  }
  if (error == 0) {
    if (adaptor_) {
      adaptor_->ExchangeAppInfoExtras(&appInfo_, mainTable_.get(), runInfo_.syncType,
                                      runInfo_.firstSync);
    }
    error = SyncCategories();
  }

  bool fastSyncCut = false;
  if (error == 0) {
    // The sync type is read this late because OpenDesktopTables and PrepareDesktopRecords may have
    // changed it.
    switch (runInfo_.syncType) {
      case SYNC_HANDHELD_OVERWRITES:
        error = CopyHandheldToDesktop();
        break;
      case SYNC_DESKTOP_OVERWRITES:
        error = CopyDesktopToHandheld();
        break;
      case SYNC_FAST:
        error = FastSync();
        fastSyncCut = IsCommsError(error);
        break;
      case SYNC_SLOW:
        error = SlowSync();
        break;
      default:
        break;
    }
  }

  // A side that lost records during the sync is restored from the other.
  if (error == 0 && (runInfo_.syncType == SYNC_FAST || runInfo_.syncType == SYNC_SLOW)) {
    // With 10 desktop rows and 8 handheld records the desktop is copied to the handheld; with 8
    // against 10 the table is emptied and filled again from the handheld.
    const int32_t desktop = GetDesktopRecordCount();
    uint16_t handheld = 0;
    error = SyncGetDBRecordCount(dbHandle_, &handheld);
    if (error == 0 && desktop > handheld) {
      LogRestore(desktop, handheld);
      error = CopyDesktopToHandheld();
    } else if (error == 0 && desktop < handheld) {
      LogRestore(desktop, handheld);
      mainTable_->PurgeAllRecords();
      error = CopyHandheldToDesktop();
    }
  }

  // The link is gone: no further handheld call, not even the close. What a
  // fast sync already did on both sides is kept: the desktop rows it sent
  // carry the ids the handheld gave them and the rows it deleted there are
  // gone, so the next sync neither sends them again nor brings them back.
  // The handheld's flags stay set: its changes are read again next time.
  if (IsCommsError(error)) {
    if (fastSyncCut) KeepWorkAfterLinkLoss();
    return error;
  }

  // A difference in the counts makes the log section end as an error but leaves the result alone,
  // so the save below still takes place.
  const int32_t desktop = GetDesktopRecordCount();
  uint16_t handheld = 0;
  int32_t counted = 0;
  if (dbHandle_ != 0) {
    counted = SyncGetDBRecordCount(dbHandle_, &handheld);
    if (counted != 0 && error == 0) error = counted;
  }
  // Without the handheld's count there is nothing to compare.
  if (counted == 0 && desktop < handheld) {
    LogHandheldRecordsNotCopied(desktop, handheld);
    endActivity = kLogSectionEndError;
  } else if (counted == 0 && desktop > handheld) {
    LogDesktopRecordsNotCopied(desktop, handheld);
    endActivity = kLogSectionEndError;
  }

  if (!IsCommsError(error) && NeedsSortWarning() != 0) LogSortWarning();

  // A full handheld doesn't prevent the save unless readFailed_ is set. The full error stays the
  // result even when the save succeeds.
  if (error == 0 || (IsHandheldFull(error) && !readFailed_)) {
    const int32_t saved = SaveAndReset(endActivity);
    if (error == 0) error = saved;
  }

  if (!IsCommsError(error)) {
    const int32_t closed = SyncCloseDB(dbHandle_);
    dbHandle_ = 0;
    // A link lost at the very end is still a failed run.
    if (error == 0 && IsCommsError(closed)) error = closed;
  }
  return error;
}

// The save's result is dropped because the run already returns the link error, and SaveDesktopFile
// logs its own failure. The handheld's flags can't be reset here, and the backup file is left
// alone.
void CConduitEngine::KeepWorkAfterLinkLoss() {
  if (WriteArchives() != 0) LogArchiveFailed();
  SaveDesktopFile(DesktopPath());
}

// The order matters: the flags are reset only once the desktop file is saved. Reset earlier, a
// failed save would lose track of the handheld changes that never reached the disk.
int32_t CConduitEngine::SaveAndReset(LogActivity& endActivity) {
  if (WriteArchives() != 0) LogArchiveFailed();
  const std::string path = DesktopPath();
  if (const int32_t saved = SaveDesktopFile(path); saved != 0) {
    endActivity = kLogSectionEndError;
    return saved;
  }
  if (const int32_t reset = SyncResetSyncFlags(dbHandle_); reset != 0) {
    endActivity = kLogSectionEndError;
    // The flags stay set, so the changes are read again next time; a lost
    // link fails the run.
    if (IsCommsError(reset)) return reset;
  }
  const std::string backup = BackupPath();
  // The old backup goes first, so a failed copy leaves none instead of one that no longer matches
  // the file. A failure here doesn't change the result.
  std::remove(backup.c_str());
  std::string bytes;
  if (platform::ReadFile(path, kMaxDesktopFileBytes, bytes)) {
    platform::WriteFileAtomic(backup, bytes);
  }
  return 0;
}

const char* CConduitEngine::CurrentRemoteName() const {
  // Keeps the index within 0..31 whatever dbIndex_ holds; a null entry reads as an empty name.
  const int32_t slot = std::clamp<int32_t>(dbIndex_, 0, 31);
  const char* name = runInfo_.remoteNames[slot];
  return name != nullptr ? name : "";
}

int32_t CConduitEngine::OpenRemoteDatabase() {
  scratchTable_.reset();
  const char* name = CurrentRemoteName();
  uint8_t handle = 0;
  const int32_t opened = SyncOpenDB(name, 0, &handle, kOpenReadWrite);
  if (opened == 0) {
    dbHandle_ = handle;
  } else if (opened == SR_NOT_FOUND && runInfo_.syncType != SYNC_HANDHELD_OVERWRITES) {
    CreateDbBlock db;
    std::memset(&db, 0, sizeof db);
    db.creator = runInfo_.creator;
    db.flags = 0;
    db.card = static_cast<uint8_t>(runInfo_.card & 0xFF);
    // At most one byte less than the field is copied, so the zero from the memset stays as the
    // terminator.
    const std::string_view text = FieldText(name, sizeof db.name - 1);
    std::memcpy(db.name, text.data(), text.size());
    db.type = runInfo_.dbType;
    db.version = 0;
    if (const int32_t created = SyncCreateDB(&db); created != 0) return created;
    dbHandle_ = db.handle;
  } else {
    return opened;
  }

  if (CreateTable(scratchTable_) != 0 || !scratchTable_) {
    scratchTable_.reset();
    SyncCloseDB(dbHandle_);
    // Zero tells SyncCurrentDatabase that there is no open database to count.
    dbHandle_ = 0;
    return kNoScratchTable;
  }
  // Unpacking a handheld record must not mark it changed on the desktop.
  scratchTable_->SetChangeTracking(false);
  return 0;
}

int32_t CConduitEngine::OpenDesktopTables() {
  if (CreateTable(mainTable_) != 0 || !mainTable_) {
    mainTable_.reset();
    return kDesktopTableFailed;
  }
  desktopCategories_ = mainTable_->GetCategoryManager();
  // Taken before the open, because a missing file changes the sync type just below.
  const bool recordSync = runInfo_.syncType == SYNC_FAST || runInfo_.syncType == SYNC_SLOW;
  int32_t result = 0;
  // When the handheld overwrites, the desktop file isn't read and the table starts out empty.
  if (runInfo_.syncType != SYNC_HANDHELD_OVERWRITES) {
    const int32_t opened = mainTable_->OpenFrom(DesktopPath(), 0);
    if (opened == kRowtabMissingFile) {
      // Without a desktop file there is nothing to compare, so a fast or slow sync becomes a copy
      // from the handheld.
      if (recordSync) runInfo_.syncType = SYNC_HANDHELD_OVERWRITES;
    } else if (opened != 0) {
      result = kDesktopTableFailed;
    }
  }
  if (result != 0) return result;

  if (CreateTable(archiveTable_) != 0 || !archiveTable_) {
    archiveTable_.reset();
    return kDesktopTableFailed;
  }
  SetArchiveExtension();
  // Asks the sync type again instead of using recordSync: a run that has just become a copy gets
  // no backup table.
  if (runInfo_.syncType == SYNC_FAST || runInfo_.syncType == SYNC_SLOW) {
    if (CreateTable(backupTable_) != 0 || !backupTable_) {
      backupTable_.reset();
      return kDesktopTableFailed;
    }
  }
  return 0;
}

// Needs the loaded main table and must run before the sync type is acted on. For a first sync of
// the handheld it marks the rows that aren't deleted as added; for a first sync of the desktop it
// turns a fast sync into a slow one.
int32_t CConduitEngine::PrepareDesktopRecords() {
  if (runInfo_.firstSync == FIRST_SYNC_HANDHELD && mainTable_) {
    std::unique_ptr<CBaseRecord> record;
    if (CreateRecord(record, *mainTable_, 0) == 0 && record) {
      // A new or reset handheld holds none of the desktop's records.
      const bool dropIds = RomMajorVersion() < 2;
      CBaseIterator rows(*mainTable_);
      for (int32_t r = rows.FindFirst(*record, 0); r == 0; r = rows.FindNext(*record, 0)) {
        // Below major version 2 the old record ids are cleared, on deleted rows too; from 2 on
        // they are kept.
        if (dropIds) record->SetRecordId(0);
        if (!record->IsDeleted()) record->SetStatus(kStatusAdded);
      }
    }
  }
  if (runInfo_.firstSync == FIRST_SYNC_DESKTOP && runInfo_.syncType == SYNC_FAST) {
    runInfo_.syncType = SYNC_SLOW;
  }
  return 0;
}

// --- The base operations -------------------------------------------------------

int32_t CConduitEngine::SaveDesktopFile(const std::string& path) {
  const int32_t saved = mainTable_ ? mainTable_->SaveTo(path) : kDesktopTableFailed;
  if (saved != 0) LogSaveFailed();
  return saved;
}

int32_t CConduitEngine::PurgeDesktopDeleted() {
  return mainTable_ ? mainTable_->PurgeDeletedRecords() : 0;
}

int32_t CConduitEngine::GetDesktopRecordCount() {
  return mainTable_ ? mainTable_->GetRecordCount() : 0;
}

// Any other value makes SyncCurrentDatabase log the sort warning.
int32_t CConduitEngine::NeedsSortWarning() {
  return 0;
}

int32_t CConduitEngine::OnRecordChanged(CBaseRecord&, int32_t) {
  return 0;
}

int32_t CConduitEngine::OnCategoriesSynced(CCategoryMgr&) {
  return 0;
}

// These names are reserved for devices on DOS and Windows and can't serve as file names. Only a
// whole match counts, in either case: "CON" becomes "CON_", while "console" stays.
int32_t CConduitEngine::GuardDeviceName(std::string& name) {
  static constexpr const char* kDeviceNames[] = {"aux",    "con",  "prn",  "lpt1", "lpt2", "lpt3",
                                                 "clock$", "com1", "com2", "com3", "com4", "nul"};
  for (const char* device : kDeviceNames) {
    if (strcasecmp(name.c_str(), device) == 0) {
      name += "_";
      break;
    }
  }
  return 0;
}

int32_t CConduitEngine::OnDesktopRowAdded(CBaseRecord&, int32_t) {
  return 0;
}

int32_t CConduitEngine::OnDesktopRowModified(CBaseRecord&, int32_t) {
  return 0;
}

int32_t CConduitEngine::OnRecordSentToHandheld(CBaseRecord&, int32_t) {
  return 0;
}

int32_t CConduitEngine::RunInstall() {
  return -1;
}

int32_t CConduitEngine::RunBackup() {
  return -1;
}

// Logs and succeeds without registering the conduit or opening a database.
int32_t CConduitEngine::RunDoNothing() {
  LogDoNothing();
  return 0;
}

void CConduitEngine::DescribeRecord(CBaseRecord&, char*) {}

void CConduitEngine::GetLogConduitName(char*, size_t) {}

// Gives a flag, not the code: 4112 comes back as 1, and 0 stays 0.
int32_t CConduitEngine::FilterConvertError(int32_t error, CBaseRecord&) {
  return error != 0;
}

// --- Paths and texts -----------------------------------------------------------

std::string CConduitEngine::DesktopPath() const {
  // Folder and file name are joined as they are, so localFolder must already end in its separator.
  std::string path(FieldText(runInfo_.localFolder, sizeof runInfo_.localFolder));
  path += FieldText(runInfo_.localFileName, sizeof runInfo_.localFileName);
  return path;
}

std::string CConduitEngine::BackupPath() const {
  std::string path = DesktopPath();
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart) path.resize(dot);
  return path + ".bak";
}

// Cuts the text to leave room for the NUL: "Expense" in a buffer of 4 becomes "Exp". With no
// buffer or no room, nothing is written.
void CConduitEngine::CopyText(char* buffer, size_t size, const std::string& text) {
  if (buffer == nullptr || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// The language library comes first; without one, or when its text is empty, the conduit's own text
// is used.
std::string CConduitEngine::LanguageText(uint32_t id) const {
  if (languageLibrary_ != nullptr) {
    std::string text = vorncmn::LoadString(languageLibrary_, id);
    if (!text.empty()) return text;
  }
  return OwnText(id);
}

// An unknown id gives an empty string, so callers never handle a null pointer.
std::string CConduitEngine::OwnText(uint32_t id) const {
  const char* text = ownTexts_.Find(id);
  return text != nullptr ? text : "";
}
