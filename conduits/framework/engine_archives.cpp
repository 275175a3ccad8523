#include <cstring>

#include "conduits/framework/conduit_engine.h"
#include "platform/files/paths.h"

namespace {

constexpr const char* kUnfiledFileName = "Unfiled";

// A name that can only mean a file of its own in the folder it is put in.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c < 0x20) return false;
  }
  return true;
}

// Records that reached no saved archive file go back into the desktop file,
// still marked for archiving, so that nothing is lost and the next sync
// archives them again.
void KeepUnarchived(CConduitEngine& engine, int32_t fromRow) {
  CBaseTable* main = engine.MainTable();
  CBaseTable* archive = engine.ArchiveTable();
  if (main == nullptr || archive == nullptr) return;
  std::unique_ptr<CBaseRecord> source;
  if (engine.CreateRecord(source, *archive, 1) != 0 || source == nullptr) return;
  CBaseIterator rows(*archive);
  for (int32_t r = rows.FindFirst(*source, 0); r == 0; r = rows.FindNext(*source, 0)) {
    if (rows.GetCurrentRowPosition() < fromRow) continue;
    std::unique_ptr<CBaseRecord> kept;
    if (engine.CreateRecord(kept, *main, 1) != 0 || kept == nullptr) return;
    if (main->AppendDuplicateRecord(*source, *kept, 0) != 0) continue;
    kept->SetRecordId(0);
    kept->SetStatus(kStatusNone);
    kept->SetArchiveBit(true);
  }
}

}  // namespace

std::string CConduitEngine::ArchivePath(int32_t category) {
  std::string base = kUnfiledFileName;
  CCategoryMgr* categories = desktopCategories_ != nullptr ? desktopCategories_
                             : mainTable_ != nullptr       ? mainTable_->GetCategoryManager()
                                                           : nullptr;
  CCategory* c = nullptr;
  if (categories != nullptr && categories->FindIndex(category, c) == 0 && c != nullptr) {
    base = c->GetFileName();
  }
  // Category names come from the handheld: whatever they hold, the archive
  // stays in the conduit's folder.
  if (!IsPlainFileName(base)) base = kUnfiledFileName;
  const std::string folder(runInfo_.localFolder,
                           strnlen(runInfo_.localFolder, sizeof runInfo_.localFolder));
  const std::string extension(archiveExtension_,
                              strnlen(archiveExtension_, sizeof archiveExtension_));
  return platform::JoinPath(folder, base + extension);
}

int32_t CConduitEngine::WriteArchives() {
  if (archiveTable_ == nullptr || archiveTable_->GetRecordCount() == 0) return 0;
  CBaseIterator rows(*archiveTable_);
  rows.SortByCatId();
  std::unique_ptr<CBaseRecord> record;
  if (const int32_t r = CreateRecord(record, *archiveTable_, 1); r != 0) return r;
  if (record == nullptr) return -1;

  std::unique_ptr<CBaseTable> file;
  std::string path;
  int32_t previous = -1;
  int32_t result = 0;
  // Rows from here on are in no archive file saved yet.
  int32_t unsavedFrom = 0;
  for (int32_t r = rows.FindFirst(*record, 0); r == 0 && result == 0;
       r = rows.FindNext(*record, 0)) {
    int32_t original = 0;
    record->GetCategoryId(original);
    const int32_t category = original >= 0 && original < CCategoryMgr::kSlots ? original : 0;
    if (category != previous) {
      if (file != nullptr) {
        if ((result = file->SaveTo(path)) != 0) break;
        unsavedFrom = rows.GetCurrentRowPosition();
      }
      path = ArchivePath(category);
      file.reset();
      if ((result = CreateTable(file)) != 0) break;
      if (file == nullptr) {
        result = -1;
        break;
      }
      const int32_t opened = file->OpenFrom(path, 0);
      if (opened == 0) {
        file->PurgeDeletedRecords();
      } else if (opened != kRowtabMissingFile) {
        result = opened;
        break;
      }
      previous = category;
    }
    record->SetCategoryId(0);
    result = AddRecordToTable(*record, *file);
    // The archive table keeps the category, for the records that may have to
    // stay on the desktop.
    record->SetCategoryId(original);
  }
  if (result == 0 && file != nullptr) result = file->SaveTo(path);
  file.reset();
  if (result != 0) KeepUnarchived(*this, unsavedFrom);
  return result;
}
