#include <algorithm>
#include <cstring>

#include "conduits/framework/category_block.h"
#include "conduits/framework/conduit_engine.h"
#include "synclib/sync_api.h"
#include "synclib/sync_result.h"

namespace {

// The list's categories in index order. Taken up front so that the list can
// change while the caller works through them.
std::vector<CCategory*> CategoriesOf(CCategoryMgr& list) {
  std::vector<CCategory*> out;
  for (int32_t i = 0; i < CCategoryMgr::kSlots; ++i) {
    CCategory* c = nullptr;
    if (list.FindIndex(i, c) == 0 && c != nullptr) out.push_back(c);
  }
  return out;
}

// A category of the list with the id, other than `besides`.
CCategory* OtherWithId(CCategoryMgr& list, uint8_t id, const CCategory* besides) {
  for (CCategory* c : CategoriesOf(list)) {
    if (c != besides && c->GetID() == id) return c;
  }
  return nullptr;
}

bool AddCategory(CCategoryMgr& list, uint8_t id, int32_t index, const std::string& name) {
  auto category = std::make_unique<CCategory>(id, index, name);
  if (list.Add(category.get()) != 0) return false;
  category.release();
  return true;
}

}  // namespace

void CategoryRemap::Add(int32_t from, int32_t to) {
  if (pairs.size() >= static_cast<size_t>(CCategoryMgr::kSlots)) return;
  pairs.push_back({from, to});
}

int32_t CConduitEngine::ReadHandheldCategories() {
  handheldCategories_.reset(new (std::nothrow) CCategoryMgr());
  appInfoStorage_.reset();
  std::memset(&appInfo_, 0, sizeof appInfo_);
  appInfo_.bufferSize = static_cast<uint16_t>(kAppInfoBufferSize);
  appInfoStorage_.reset(new (std::nothrow) uint8_t[kAppInfoBufferSize]());
  appInfo_.buffer = appInfoStorage_.get();
  const char* remoteName =
      dbIndex_ >= 0 && dbIndex_ < 32 ? runInfo_.remoteNames[dbIndex_] : nullptr;
  if (remoteName != nullptr) {
    std::strncpy(appInfo_.name, remoteName, sizeof appInfo_.name - 1);
  }
  if (appInfo_.buffer == nullptr || handheldCategories_ == nullptr) return kNoAppInfoBuffer;

  SyncResult read = SyncReadDBAppInfoBlock(dbHandle_, &appInfo_);
  appInfoMissing_ = read == SR_NOT_FOUND;
  if (read == SR_NOT_FOUND) {
    // A database without a block yet (one just created): no categories, and
    // the write gives it its first category part.
    std::memset(appInfo_.buffer, 0, kAppInfoBufferSize);
    appInfo_.blockSize = static_cast<uint16_t>(kCategoryAppInfoSize);
    read = 0;
  }
  if (read != 0) return read;
  if (adaptor_ == nullptr) return kReadCategoriesFailed;
  return adaptor_->ReadCategories(&appInfo_, handheldCategories_.get());
}

int32_t CConduitEngine::CopyCategoriesToDesktop(CCategoryMgr& source) {
  if (desktopCategories_ == nullptr || desktopCategories_ == &source) return 0;
  desktopCategories_->DeleteAllCategories(1);
  for (CCategory* c : CategoriesOf(source)) {
    AddCategory(*desktopCategories_, c->GetID(), c->GetIndex(), c->GetName());
  }
  return 0;
}

int32_t CConduitEngine::WriteCategoriesToHandheld(CCategoryMgr& source) {
  if (adaptor_ != nullptr) adaptor_->WriteCategories(&appInfo_, &source);
  // The size the handheld reported can exceed what was read into the buffer:
  // send back only what was read.
  appInfo_.blockSize = std::min(appInfo_.blockSize, appInfo_.bufferSize);
  return SyncWriteDBAppInfoBlock(dbHandle_, &appInfo_);
}

void CConduitEngine::MarkAllNamesChanged(CCategoryMgr& list) {
  for (CCategory* c : CategoriesOf(list)) c->SetNameDirty(true);
}

void CConduitEngine::ApplyCategoryRemap(const CategoryRemap& remap) {
  if (mainTable_ == nullptr || remap.pairs.empty()) return;
  std::unique_ptr<CBaseRecord> record;
  if (CreateRecord(record, *mainTable_, 0) != 0 || record == nullptr) return;
  CBaseIterator rows(*mainTable_);
  for (int32_t r = rows.FindFirst(*record, 0); r == 0; r = rows.FindNext(*record, 0)) {
    int32_t category = 0;
    record->GetCategoryId(category);
    const auto pair =
        std::find_if(remap.pairs.begin(), remap.pairs.end(),
                     [category](const CategoryRemap::Pair& p) { return p.from == category; });
    if (pair != remap.pairs.end()) record->SetCategoryId(pair->to);
  }
}

int32_t CConduitEngine::SyncCategories() {
  if (mainTable_ == nullptr || handheldCategories_ == nullptr) return kNoAppInfoBuffer;
  desktopCategories_ = mainTable_->GetCategoryManager();
  CCategoryMgr& desktop = *desktopCategories_;
  CCategoryMgr& handheld = *handheldCategories_;

  const int32_t type = runInfo_.syncType;
  if (type == SYNC_HANDHELD_OVERWRITES) return CopyCategoriesToDesktop(handheld);
  if (type == SYNC_DESKTOP_OVERWRITES) return WriteCategoriesToHandheld(desktop);

  const int32_t firstSync = runInfo_.firstSync;
  const bool slow = type == SYNC_SLOW;
  if (firstSync == FIRST_SYNC_DESKTOP) {
    MarkAllNamesChanged(handheld);
  } else if (firstSync == FIRST_SYNC_HANDHELD) {
    MarkAllNamesChanged(desktop);
    if (slow) MarkAllNamesChanged(handheld);
  } else if (slow) {
    MarkAllNamesChanged(handheld);
  }
  // A handheld database without categories yet never deleted the desktop's:
  // they are new to it.
  if (appInfoMissing_) MarkAllNamesChanged(desktop);

  CCategory* found = nullptr;
  // Handheld categories the desktop no longer knows by name or id were
  // deleted there: their handheld records go to Unfiled.
  for (CCategory* h : CategoriesOf(handheld)) {
    if (h->GetNameDirty()) continue;
    if (desktop.FindName(h->GetName(), found) == 0) continue;
    if (firstSync == FIRST_SYNC_HANDHELD) continue;
    if (desktop.FindID(h->GetID(), found) == 0) continue;
    const std::string name = h->GetName();
    const int32_t index = h->GetIndex();
    if (SyncChangeCategory(dbHandle_, static_cast<uint8_t>(index), 0) == 0) {
      LogCategoryDeleted(true, name);
      handheld.Delete(index);
    } else {
      LogCategoryMoveFailed(name);
    }
  }

  CategoryRemap remap;
  for (CCategory* d : CategoriesOf(desktop)) {
    CCategory* h = nullptr;
    if (handheld.FindName(d->GetName(), h) == 0 && h != nullptr) {
      if (h->GetIndex() == d->GetIndex()) continue;
      // Another handheld category carrying d's id is merged into h. When h
      // itself carries d's id (the same category moved to another slot), h
      // stays as it is and only d's records follow it.
      if (CCategory* x = OtherWithId(handheld, d->GetID(), h)) {
        const std::string name = x->GetName();
        const int32_t index = x->GetIndex();
        // x goes only once its records are in h: else they would be left
        // in a slot the handheld no longer names.
        if (SyncChangeCategory(dbHandle_, static_cast<uint8_t>(index),
                               static_cast<uint8_t>(h->GetIndex())) == 0) {
          LogCategoryDeleted(true, name);
          handheld.Delete(index);
        } else {
          LogCategoryMoveFailed(name);
        }
      }
      remap.Add(d->GetIndex(), h->GetIndex());
      continue;
    }
    CCategory* y = nullptr;
    if (handheld.FindID(d->GetID(), y) == 0 && y != nullptr) {
      if (d->GetNameDirty()) y->SetName(d->GetName());
      // The desktop list becomes the handheld's, so d's records follow y's
      // slot whichever side renamed it.
      if (y->GetIndex() != d->GetIndex()) remap.Add(d->GetIndex(), y->GetIndex());
      continue;
    }
    if (!d->GetNameDirty()) {
      remap.Add(d->GetIndex(), 0);
      LogCategoryDeleted(false, d->GetName());
      continue;
    }
    if (handheld.FindIndex(d->GetIndex(), found) != 0) {
      AddCategory(handheld, d->GetID(), d->GetIndex(), d->GetName());
      continue;
    }
    const int32_t free = handheld.GetFreeIndex();
    if (free < 0) {
      remap.Add(d->GetIndex(), 0);
      LogCategoryLimit(d->GetName());
    } else {
      remap.Add(d->GetIndex(), free);
      AddCategory(handheld, d->GetID(), free, d->GetName());
    }
  }

  ApplyCategoryRemap(remap);
  int32_t result = CopyCategoriesToDesktop(handheld);
  if (result == 0) result = WriteCategoriesToHandheld(handheld);
  if (hookGate_ != -1) OnCategoriesSynced(handheld);
  return result;
}
