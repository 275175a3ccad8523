/*
 * Gives bounds-checked access to a group's entry pointers and copies the backup-marked ones from
 * one group to another, leaving the source group unchanged.
 */
#include "manager/inventory/db_group.h"

#include <algorithm>

namespace inventory {

DatabaseListEntry* CDbGroup::GetEntry(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  return entries_[static_cast<size_t>(index)];
}

std::span<DatabaseListEntry* const> CDbGroup::Slots() const {
  return {entries_.data(), std::min(entries_.size(), kNameSlots)};
}

bool CDbGroup::AddBackupEntries(const CDbGroup& other) {
  // Appending to the vector being walked could reallocate it and invalidate the loop's iterators.
  if (&other == this) return false;
  for (DatabaseListEntry* entry : other.entries_) {
    if ((entry->attributes & kBackupAttribute) != 0) entries_.push_back(entry);
  }
  return true;
}

}  // namespace inventory
