// The handheld's databases for the conduit phases of one session: the list
// read from card 0, sorted into groups, one for each handheld application (by
// creator) and one for the backup conduit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "manager/inventory/db_group.h"
#include "manager/inventory/inventory_host.h"
#include "synclib/sync_records.h"
#include "synclib/sync_result.h"

namespace inventory {

class CHandheldDbInventory {
 public:
  explicit CHandheldDbInventory(InventoryHost host = {});
  virtual ~CHandheldDbInventory();
  CHandheldDbInventory(const CHandheldDbInventory&) = delete;
  CHandheldDbInventory& operator=(const CHandheldDbInventory&) = delete;

  // Reads the list once; the groups point into it. A second read while
  // groups exist is refused with SR_BAD_OPERATION.
  SyncResult ReadList();
  // The grouping of an ordinary session: false without a read list. An
  // application whose creator is one of the groups' own keys gets no group.
  bool GroupByApplication();
  // The grouping of a flash-ROM session: false without a read list.
  bool GroupForFlash();

  // Appends an empty pending group; false when it could not be made.
  bool AddGroup(uint32_t key);
  // The first group with that key, in order of addition; null when none.
  CDbGroup* FindGroup(uint32_t key) const;
  // By position; null out of range.
  CDbGroup* GetGroup(int32_t index) const;
  int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }

  // After the sync pass: every group no conduit served (still pending), but
  // the backup group and the first groups keyed 0 and 1, gives its backup
  // databases to the backup group.
  void HandBackupsToOthers();

  bool listRead() const { return listRead_; }
  const std::vector<DatabaseListEntry>& list() const { return list_; }
  int32_t EntryCount() const { return static_cast<int32_t>(list_.size()); }

 private:
  InventoryHost host_;
  std::vector<DatabaseListEntry> list_;
  bool listRead_ = false;
  std::vector<std::unique_ptr<CDbGroup>> groups_;
};

}  // namespace inventory
