/*
 * Sorts the handheld's databases into the groups that conduits later run on. ReadList must succeed
 * first; then one of the two grouping calls builds the groups, by application or for flash ROM;
 * HandBackupsToOthers later passes the backup databases of groups still pending to the backup
 * group. Groups hold pointers into list_, so the list must not be resized or replaced once they
 * exist.
 */
#include "manager/inventory/handheld_db_inventory.h"

#include <new>

#include "manager/inventory/database_list.h"
#include "manager/strings/tdlang_ids.h"

namespace inventory {
namespace {

constexpr uint32_t kApplicationType = 0x6170706C;  // 'appl'
constexpr uint32_t kDataType = 0x44415441;         // 'DATA'
// Bit 7 of the misc-flags byte: the database takes no part in a sync.
constexpr uint32_t kExcludedFromSync = 0x80;

bool Excluded(const DatabaseListEntry& entry) {
  return (entry.miscFlags & kExcludedFromSync) != 0;
}

bool MarkedForBackup(const DatabaseListEntry& entry) {
  return (entry.attributes & kBackupAttribute) != 0;
}

// A creator equal to one of the manager's own keys would take that key's
// place in FindGroup.
bool IsReservedKey(uint32_t creator) {
  return creator == kBackupGroupKey || creator == kFlashGroupKey;
}

}  // namespace

CHandheldDbInventory::CHandheldDbInventory(InventoryHost host) : host_(std::move(host)) {}

CHandheldDbInventory::~CHandheldDbInventory() = default;

SyncResult CHandheldDbInventory::ReadList() {
  if (!groups_.empty()) return SR_BAD_OPERATION;  // they point into the list
  // Cleared before the attempt, so a failed second read also blocks grouping on the earlier
  // success.
  listRead_ = false;
  const SyncResult result = ReadDatabaseList(host_, list_);
  listRead_ = result == 0;
  return result;
}

bool CHandheldDbInventory::GroupByApplication() {
  if (!listRead_) return false;
  try {
    // All application groups are made before any database is assigned, so a data database listed
    // ahead of its application still finds the group. Blanked entries have type 0 and are passed
    // over.
    for (const DatabaseListEntry& entry : list_) {
      if (entry.type != kApplicationType || Excluded(entry)) continue;
      if (IsReservedKey(entry.creator)) {
        host_.AddLogEntry(
            host_.Filled(IDS_LIST_RESERVED_CREATOR, {EntryName(entry), int64_t{entry.creator}}), 0);
        continue;
      }
      if (!AddGroup(entry.creator)) return false;
    }
    if (!AddGroup(kBackupGroupKey)) return false;
    CDbGroup* backup = FindGroup(kBackupGroupKey);
    if (backup == nullptr) return false;

    for (DatabaseListEntry& entry : list_) {
      // An empty name marks an entry that was blanked or not delivered.
      if (entry.name[0] == '\0' || Excluded(entry)) continue;
      if (entry.type == kDataType) {
        // Without the reserved-key test, data whose creator is 0xFFFFFFFF would find the backup
        // group here and join it even when not marked for backup.
        CDbGroup* own = IsReservedKey(entry.creator) ? nullptr : FindGroup(entry.creator);
        if (own != nullptr) {
          own->AddEntry(&entry);
          continue;
        }
      }
      // Reached by databases that are not data, applications included, and by data without a group
      // of its own; unmarked ones end up in no group.
      if (MarkedForBackup(entry)) backup->AddEntry(&entry);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CHandheldDbInventory::GroupForFlash() {
  if (!listRead_) return false;
  try {
    if (!AddGroup(kFlashGroupKey) || !AddGroup(kBackupGroupKey)) return false;
    CDbGroup* backup = FindGroup(kBackupGroupKey);
    if (backup == nullptr) return false;
    for (DatabaseListEntry& entry : list_) {
      // Unlike grouping by application, this takes each named, non-excluded database whether or
      // not it is marked for backup; the flash group itself gets no entries here.
      if (entry.name[0] != '\0' && !Excluded(entry)) backup->AddEntry(&entry);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CHandheldDbInventory::AddGroup(uint32_t key) {
  try {
    // Groups are held by pointer, so a CDbGroup pointer from FindGroup or GetGroup stays valid
    // when the vector grows.
    groups_.push_back(std::make_unique<CDbGroup>(key));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The first match in order of creation wins, and AddGroup does not look for duplicates: if two
// applications share a creator, the earlier group receives the data.
CDbGroup* CHandheldDbInventory::FindGroup(uint32_t key) const {
  for (const auto& group : groups_) {
    if (group->key() == key) return group.get();
  }
  return nullptr;
}

CDbGroup* CHandheldDbInventory::GetGroup(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= groups_.size()) return nullptr;
  return groups_[static_cast<size_t>(index)].get();
}

void CHandheldDbInventory::HandBackupsToOthers() {
  CDbGroup* backup = FindGroup(kBackupGroupKey);
  if (backup == nullptr) return;
  // The install conduits' groups keep theirs.
  const CDbGroup* install0 = FindGroup(0);
  const CDbGroup* install1 = FindGroup(1);
  for (const auto& group : groups_) {
    // An install group that does not exist is null here and matches nothing, so its absence needs
    // no separate test.
    if (group.get() == backup || group.get() == install0 || group.get() == install1) continue;
    if (group->status() != GROUP_PENDING) continue;
    backup->AddBackupEntries(*group);
    // The entries are now in both groups. The new status keeps a second call from adding them to
    // the backup group again.
    group->SetStatus(GROUP_HANDED_TO_BACKUP);
  }
}

}  // namespace inventory
