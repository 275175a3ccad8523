// A table's record categories: at most 16, one per index (slot) 0 to 15.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#define ROWTAB_API __attribute__((visibility("default")))

class ROWTAB_API CCategory {
 public:
  CCategory() = default;
  CCategory(uint8_t id, int32_t index, std::string name)
      : id_(id), index_(index), name_(std::move(name)) {}

  uint8_t GetID() const { return id_; }
  void SetID(uint8_t id) { id_ = id; }
  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool GetNameDirty() const { return nameDirty_; }
  void SetNameDirty(bool dirty) { nameDirty_ = dirty; }
  // Base name of the category's archive file: the name with characters that
  // cannot stand in a file name replaced by "_"; "Unfiled" for an empty name.
  std::string GetFileName() const;

 private:
  uint8_t id_ = 0;
  int32_t index_ = 0;
  std::string name_;
  bool nameDirty_ = false;
};

class ROWTAB_API CCategoryMgr {
 public:
  static constexpr int kSlots = 16;

  CCategoryMgr() = default;
  CCategoryMgr(const CCategoryMgr& other);
  CCategoryMgr& operator=(const CCategoryMgr& other);

  // In index order; null at the end.
  CCategory* FindFirst();
  CCategory* FindNext();
  // 0 with the category set, or 4 with it null.
  int32_t FindName(const std::string& name, CCategory*& out);
  int32_t FindID(uint8_t id, CCategory*& out);
  int32_t FindIndex(int32_t index, CCategory*& out);
  // Takes the category over on 0; on a refusal (index outside 0 to 15 or
  // taken) the caller keeps it and deletes it.
  int32_t Add(CCategory* category);
  int32_t Delete(int32_t index);  // 0, or 4 when no category has the index
  void DeleteAllCategories(int32_t freeThem);
  int32_t GetFreeIndex() const;  // lowest free slot; -1 when all 16 are taken
  int32_t GetCount() const;

 private:
  std::array<std::unique_ptr<CCategory>, kSlots> slots_;
  int32_t cursor_ = kSlots;
};
