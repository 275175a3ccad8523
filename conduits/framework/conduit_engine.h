// The record conduit engine: one object carries out one OpenConduit call,
// synchronising one handheld database with one desktop record file. Conduits
// derive from it and override the table and record factories, the adaptor and
// the few hooks they need.
//
// Where the work lives:
//   conduit_engine.cpp    construction, Run, the record run, opening both sides
//   engine_modes.cpp      the copies both ways, fast and slow sync
//   engine_reconcile.cpp  SyncRecord, the desktop pass and the handheld writes
//   engine_categories.cpp category reconciliation
//   engine_archives.cpp   archive files per category
//   engine_log.cpp        the engine's log lines
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conduits/framework/conduit_codes.h"
#include "conduits/framework/record_adaptor.h"
#include "manager/conduit/conduit_api.h"
#include "suite/rowtab21/rowtab21.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"
#include "synclib/sync_records.h"

// A category remap built during one reconciliation: at most 16 pairs.
struct CategoryRemap {
  struct Pair {
    int32_t from;  // desktop index
    int32_t to;    // new index
  };
  std::vector<Pair> pairs;
  void Add(int32_t from, int32_t to);  // beyond 16 pairs nothing is added
};

class CConduitEngine {
 public:
  static constexpr size_t kAppInfoBufferSize = 800;
  static constexpr size_t kProductIdSize = 255;

  // ownTexts: the conduit's own string table, for the texts that are not
  // loaded from its language library (and for every text while that library
  // is not open).
  CConduitEngine(ConduitCallback callback, const ConduitRunInfo* info, HLANG languageLibrary,
                 const OwnStringTable& ownTexts);
  virtual ~CConduitEngine();
  CConduitEngine(const CConduitEngine&) = delete;
  CConduitEngine& operator=(const CConduitEngine&) = delete;

  // The system information, then the run by sync type.
  int32_t Run();

  // Sets the block's buffer to `size` zeroed bytes: 0, or kNoConversionBuffer.
  // The buffer belongs to `storage` and lives as long as it does.
  static int32_t AllocRecordBuffer(HandheldRecordBlock* block, uint16_t size,
                                   std::unique_ptr<uint8_t[]>& storage);

  // --- Factories and settings the conduits override -----------------------
  virtual int32_t CreateTable(std::unique_ptr<CBaseTable>& table);
  virtual int32_t CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                               int16_t recordFlag);
  virtual void SetArchiveExtension();

  // --- The run ------------------------------------------------------------
  virtual int32_t OpenRemoteDatabase();
  virtual int32_t OpenDesktopTables();
  virtual int32_t AddRecordToTable(CBaseRecord& record, CBaseTable& table);
  virtual int32_t WriteNewRemoteRecord(CBaseRecord& record);
  virtual int32_t WriteChangedRemoteRecord(CBaseRecord& record);
  virtual int32_t CopyHandheldToDesktop();
  virtual int32_t CopyDesktopToHandheld();
  virtual int32_t FastSync();
  virtual int32_t SlowSync();
  virtual int32_t SaveDesktopFile(const std::string& path);
  virtual int32_t PurgeDesktopDeleted();
  virtual int32_t GetDesktopRecordCount();
  virtual int32_t SendDesktopChanges(CBaseRecord& record);
  virtual int32_t NeedsSortWarning();
  virtual int32_t SyncCategories();
  virtual int32_t PrepareDesktopRecords();
  virtual int32_t WriteArchives();
  virtual int32_t OnRecordChanged(CBaseRecord& record, int32_t side);  // 0 handheld, 1 desktop
  virtual int32_t OnCategoriesSynced(CCategoryMgr& handheldCategories);
  virtual int32_t GuardDeviceName(std::string& name);
  virtual int32_t OnDesktopRowAdded(CBaseRecord& record, int32_t row);
  virtual int32_t OnDesktopRowModified(CBaseRecord& record, int32_t row);
  virtual int32_t OnRecordSentToHandheld(CBaseRecord& record, int32_t row);
  virtual int32_t RunRecordSync();
  virtual int32_t RunInstall();
  virtual int32_t RunBackup();
  virtual int32_t RunDoNothing();
  virtual int32_t SyncRecord(CBaseRecord& handheld, CBaseRecord& desktop, CBaseRecord& backup);
  // At most 255 characters; the buffer holds 256 bytes and arrives zeroed.
  virtual void DescribeRecord(CBaseRecord& record, char* text);
  virtual void GetLogConduitName(char* buffer, size_t size);
  // Nonzero: stop the run with kUnpackRecordFailed.
  virtual int32_t FilterConvertError(int32_t error, CBaseRecord& record);

  // --- Categories and archives --------------------------------------------
  int32_t ReadHandheldCategories();
  int32_t CopyCategoriesToDesktop(CCategoryMgr& source);
  int32_t WriteCategoriesToHandheld(CCategoryMgr& source);
  static void MarkAllNamesChanged(CCategoryMgr& list);
  void ApplyCategoryRemap(const CategoryRemap& remap);
  // Local folder + the category's file name + the archive extension.
  std::string ArchivePath(int32_t category);

  // Status none, archive bit cleared, then AddRecordToTable; a failure is
  // logged with the record and answers kAddToTableFailed.
  int32_t AddCleanRecord(CBaseRecord& record, CBaseTable& table);

  // --- Paths ----------------------------------------------------------------
  std::string DesktopPath() const;  // local folder + local file name
  // The desktop path with its file name's extension replaced by ".bak" (a dot
  // in a folder name is not an extension).
  std::string BackupPath() const;

  // --- Log lines (engine_log.cpp) -------------------------------------------
  // The section header "-- name" when this section has no problem line yet.
  void LogSectionHeader();
  void LogDoNothing();
  void LogCopyToHandheldFailed(CBaseRecord& record);
  void LogPurgeFailed();
  void LogDeleteFailed(CBaseRecord& record);
  void LogModifyFailed(CBaseRecord& record);
  void LogCopyToDesktopFailed(CBaseRecord& record);
  void LogCategoryMoveFailed(const std::string& name);
  void LogReadFailed();
  void LogSortWarning();
  void LogArchiveFailed();
  void LogSaveFailed();
  void LogCategoryLimit(const std::string& name);
  void LogCategoryDeleted(bool onHandheld, const std::string& name);
  void LogBothChanged(CBaseRecord& record);
  void LogBothChangedArchive(CBaseRecord& record);
  void LogChangedAndDeleted(CBaseRecord& record);
  void LogHandheldRecordsNotCopied(int32_t desktopCount, int32_t handheldCount);
  void LogDesktopRecordsNotCopied(int32_t desktopCount, int32_t handheldCount);
  // The restore lines: which text follows from the two counts.
  void LogRestore(int32_t desktopCount, int32_t handheldCount);
  // A text of the record was cut to fit the handheld's or the desktop's room.
  void LogTextCut(CBaseRecord& record);

  // At most size - 1 characters of the text and a NUL; nothing without room.
  static void CopyText(char* buffer, size_t size, const std::string& text);

  // The text of a number: from the language library, else the own table.
  std::string LanguageText(uint32_t id) const;
  std::string OwnText(uint32_t id) const;

  // --- State the run and its tests read -------------------------------------
  ConduitRunInfo& RunInfo() { return runInfo_; }
  CBaseTable* MainTable() { return mainTable_.get(); }
  CBaseTable* ArchiveTable() { return archiveTable_.get(); }
  CBaseTable* BackupTable() { return backupTable_.get(); }
  CBaseTable* ScratchTable() { return scratchTable_.get(); }
  CCategoryMgr* HandheldCategories() { return handheldCategories_.get(); }
  CCategoryMgr* DesktopCategories() { return desktopCategories_; }
  uint8_t DatabaseHandle() const { return dbHandle_; }
  uint32_t RomMajorVersion() const { return systemInfo_.romVersion >> 24; }
  InfoBlockBuffer& AppInfo() { return appInfo_; }

 protected:
  std::unique_ptr<CRecordAdaptor> adaptor_;  // made by the conduit's constructor
  ConduitCallback callback_;                 // kept; the engine never calls it
  std::unique_ptr<CBaseTable> mainTable_;
  std::unique_ptr<CBaseTable> archiveTable_;
  std::unique_ptr<CBaseTable> backupTable_;
  std::unique_ptr<CBaseTable> scratchTable_;
  ConduitRunInfo runInfo_;
  CCategoryMgr* desktopCategories_ = nullptr;  // the main table's
  std::unique_ptr<CCategoryMgr> handheldCategories_;
  uint8_t dbHandle_ = 0;
  char archiveExtension_[7] = {};
  int32_t dbCount_ = 1;
  int32_t dbIndex_ = 0;
  InfoBlockBuffer appInfo_{};
  bool appInfoMissing_ = false;  // the handheld database had no block yet
  std::unique_ptr<uint8_t[]> appInfoStorage_;
  HLANG languageLibrary_;
  OwnStringTable ownTexts_;
  SystemInfoBlock systemInfo_{};
  std::unique_ptr<uint8_t[]> productId_;
  uint16_t recordBufferSize_ = 0;
  int32_t hookGate_ = -1;

 private:
  // One pass over the current remote database: steps from opening both sides
  // to closing the handheld database. endActivity may become the error end.
  int32_t SyncCurrentDatabase(LogActivity& endActivity);
  // Saves the desktop file, resets the handheld's change flags and makes the
  // backup copy.
  int32_t SaveAndReset(LogActivity& endActivity);
  // After a fast sync lost its link: the archives and the desktop file as the
  // sync left them, without a handheld call.
  void KeepWorkAfterLinkLoss();
  // What a mode that reads handheld records holds while it reads them.
  struct RecordPass;
  // The handheld record on the scratch row and its buffer, and with
  // withDesktop the records of the main and backup tables.
  int32_t OpenRecordPass(RecordPass& pass, bool withDesktop);
  // Reads the handheld's records (all by index, or the changed ones), unpacks
  // each into the pass and hands it to act, until act fails or the reads end.
  // A failed read is logged and, unless the records just ran out, returned.
  int32_t ReadHandheldRecords(RecordPass& pass, bool byIndex, const std::function<int32_t()>& act);
  // The adaptor's unpack, its cut notice and the conduit's filter: 0 or
  // kUnpackRecordFailed.
  int32_t UnpackHandheldRecord(CBaseRecord& record, HandheldRecordBlock& block);
  const char* CurrentRemoteName() const;

  // A read of the handheld's records failed this run: what the handheld
  // still holds as changed must keep its flags, even when it is also full.
  bool readFailed_ = false;
};
