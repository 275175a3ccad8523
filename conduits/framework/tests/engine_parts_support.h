// The to-do engine with its tables made by hand, for tests that drive the
// category, archive and log parts of the engine one at a time against the
// simulated handheld.
#pragma once

#include <functional>

#include "conduits/framework/engine_text_ids.h"
#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {

class PartsEngine : public CToDoEngine {
 public:
  PartsEngine(const ConduitRunInfo* info) : CToDoEngine(nullptr, info, nullptr) {}

  // Main and archive tables, empty, and the ".TDA" extension.
  void MakeTables() {
    ASSERT_EQ(CreateTable(mainTable_), 0);
    ASSERT_EQ(CreateTable(archiveTable_), 0);
    SetArchiveExtension();
  }
  void UseHandle(uint8_t handle) { dbHandle_ = handle; }
  void SetRomMajor(uint32_t major) { systemInfo_.romVersion = major << 24; }
  void SetHookGate(int32_t gate) { hookGate_ = gate; }

  // Appends as the record library's own duplicate (id, status, archive bit
  // copied); `failAdd` makes the n-th call (from 1) fail.
  int32_t AddRecordToTable(CBaseRecord& record, CBaseTable& table) override {
    if (++adds == failAdd) return kAddToTableFailed;
    std::unique_ptr<CBaseRecord> added;
    if (CreateRecord(added, table, 0) != 0) return kAddToTableFailed;
    return table.AppendDuplicateRecord(record, *added, 1) == 0 ? 0 : kAddToTableFailed;
  }
  int32_t OnCategoriesSynced(CCategoryMgr& handheld) override {
    hookCalls.push_back(handheld.GetCount());
    return 0;
  }
  void GetLogConduitName(char* buffer, size_t size) override {
    if (conduitName) {
      conduitName(buffer, size);
    } else {
      CToDoEngine::GetLogConduitName(buffer, size);
    }
  }

  void DescribeRecord(CBaseRecord& record, char* text) override {
    if (describe) {
      describe(text);
    } else {
      CToDoEngine::DescribeRecord(record, text);
    }
  }

  int adds = 0;
  int failAdd = 0;
  std::vector<int32_t> hookCalls;
  std::function<void(char*, size_t)> conduitName;
  std::function<void(char*)> describe;
};

// An item of the category, status none.
inline Item Filed(uint32_t id, int32_t category, std::string description = "d") {
  Item item;
  item.id = id;
  item.category = category;
  item.description = std::move(description);
  return item;
}

// Appends one item to a table, untracked, with the status and bits given.
inline void AppendItem(CBaseTable& table, const Item& item) {
  CToDoRecord record(table, 1);
  ASSERT_EQ(table.AppendBlankRecord(record), 0);
  record.SetRecordId(item.id);
  record.SetCategoryId(item.category);
  record.SetDescription(item.description);
  record.SetNote(item.note);
  record.SetDueDate(item.due);
  record.SetPriority(item.priority);
  record.SetArchiveBit(item.archived);
  record.SetStatus(item.status);
}

// The items of a table in row order.
inline std::vector<Item> ItemsOf(CBaseTable& table) {
  std::vector<Item> items;
  CToDoRecord record(table, 1);
  CBaseIterator it(table);
  for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
    Item item;
    record.GetRecordId(item.id);
    record.GetStatus(item.status);
    item.archived = record.IsArchived();
    record.GetCategoryId(item.category);
    record.GetDescription(item.description);
    items.push_back(item);
  }
  return items;
}

// One category as tests give and compare them.
struct Cat {
  int32_t index;
  uint8_t id;
  std::string name;
  bool dirty = false;
  bool operator==(const Cat& o) const { return index == o.index && id == o.id && name == o.name; }
};

inline std::vector<Cat> CatsOf(CCategoryMgr& list) {
  std::vector<Cat> out;
  for (int32_t i = 0; i < CCategoryMgr::kSlots; ++i) {
    CCategory* c = nullptr;
    if (list.FindIndex(i, c) == 0) out.push_back({c->GetIndex(), c->GetID(), c->GetName()});
  }
  return out;
}

inline void AddCats(CCategoryMgr& list, const std::vector<Cat>& cats) {
  for (const Cat& c : cats) {
    auto category = std::make_unique<CCategory>(c.id, c.index, c.name);
    category->SetNameDirty(c.dirty);
    ASSERT_EQ(list.Add(category.get()), 0) << c.name;
    category.release();
  }
}

// A category part built by hand from slots: 16 names, 16 ids, the mask.
inline Bytes BlockOf(const std::vector<Cat>& cats, uint16_t mask, const Bytes& extra) {
  std::vector<std::string> names(16);
  std::vector<uint8_t> ids(16, 0);
  for (const Cat& c : cats) {
    names[c.index] = c.name;
    ids[c.index] = c.id;
  }
  return AppBlock(names, ids, mask, extra);
}

// The engine's log texts in the to-do conduit's words, or empty while the
// engine cannot load them.
inline std::string ToDoText(uint32_t id) {
  const char* text = ToDoOwnTexts().Find(id);
  return text != nullptr ? text : "";
}

}  // namespace enginetest
