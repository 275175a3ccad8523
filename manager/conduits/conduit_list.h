// The three conduit lists of the manager, built once at start-up: the sync
// list from the conduit registry, the install list from the install queue's
// kinds, and the backup list with the registry's one backup conduit. Each
// list owns its entries, in priority order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "manager/conduits/conduit_dll.h"

class CConduitList {
 public:
  explicit CConduitList(ConduitHost host = {});
  virtual ~CConduitList();
  CConduitList(const CConduitList&) = delete;
  CConduitList& operator=(const CConduitList&) = delete;

  int32_t GetSize() const { return static_cast<int32_t>(entries_.size()); }
  CConduitDLL* GetAt(int32_t index) const;
  // The entry and its index; null and the count when none has the creator.
  CConduitDLL* FindByCreator(uint32_t creator, int32_t* index = nullptr) const;
  // False for a priority outside 0 to 4 (the caller deletes the entry).
  bool InsertByPriority(std::unique_ptr<CConduitDLL>& entry);
  // The removed entry's index, or the count when none had the creator.
  int32_t RemoveByCreator(uint32_t creator);
  // Kind 0 or 1 of the registry.
  void LoadConduitEntries(int32_t kind);
  // 0, or -1 when the library does not load.
  int32_t ValidateConduitEntry(CConduitDLL& entry);
  bool LoadSyncConduits();

  const ConduitHost& host() const { return host_; }

 protected:
  ConduitHost host_;
  std::vector<std::unique_ptr<CConduitDLL>> entries_;
};

class CInstallConduitList : public CConduitList {
 public:
  using CConduitList::CConduitList;
  // The number of entries added.
  int32_t LoadInstallConduits();
};

class CBackupConduitList : public CConduitList {
 public:
  using CConduitList::CConduitList;
  // 1 when the backup entry was added.
  int32_t LoadBackupConduit();
};
