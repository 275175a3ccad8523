// One group of the handheld's databases: those that one conduit run takes
// care of. The group points into the inventory's list and owns none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "synclib/sync_records.h"

namespace inventory {

enum GroupStatus : uint32_t {
  GROUP_PENDING = 1,           // no conduit has run for it yet
  GROUP_HANDED_TO_BACKUP = 3,  // its backup databases went to the backup group
  GROUP_FAILED = 4,
  GROUP_DONE = 5,
};

// Keys that are not an application's creator.
inline constexpr uint32_t kBackupGroupKey = 0xFFFFFFFFu;  // -1: the backup conduit's
inline constexpr uint32_t kFlashGroupKey = 0xFFFFFFFEu;   // -2: the flash-ROM group

// Attribute bit 3: the database is to be backed up.
inline constexpr uint16_t kBackupAttribute = 0x0008;

class CDbGroup {
 public:
  // A run record has this many name slots.
  static constexpr size_t kNameSlots = 32;

  explicit CDbGroup(uint32_t key) : key_(key) {}
  virtual ~CDbGroup() = default;
  CDbGroup(const CDbGroup&) = delete;
  CDbGroup& operator=(const CDbGroup&) = delete;

  uint32_t key() const { return key_; }
  GroupStatus status() const { return status_; }
  void SetStatus(GroupStatus status) { status_ = status; }

  // By position; null out of range.
  DatabaseListEntry* GetEntry(int32_t index) const;
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  // Every database of the group, in the order they were added.
  const std::vector<DatabaseListEntry*>& Entries() const { return entries_; }
  // The first kNameSlots of them: what fits the run record's name slots.
  std::span<DatabaseListEntry* const> Slots() const;

  void AddEntry(DatabaseListEntry* entry) { entries_.push_back(entry); }
  // Appends the other group's databases that are marked for backup, in its
  // order. False when the other group is this one.
  bool AddBackupEntries(const CDbGroup& other);

 private:
  uint32_t key_;
  GroupStatus status_ = GROUP_PENDING;
  std::vector<DatabaseListEntry*> entries_;
};

}  // namespace inventory
