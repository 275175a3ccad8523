/*
 * Keeps categories in an array whose position is the category's index, and turns a category name
 * into a usable file name. FindFirst and FindNext share one cursor held in the manager, so nested
 * walks over the same manager disturb each other, while the lookups by name, id and index leave it
 * alone. Pointers handed out stay owned by the manager.
 */
#include "suite/rowtab21/rowtab_category.h"

#include "suite/rowtab21/rowtab21.h"

std::string CCategory::GetFileName() const {
  std::string out;
  // Tested byte by byte: "a/b" becomes "a_b", while bytes from 0x80 up, as in UTF-8 names, pass
  // unchanged.
  for (unsigned char c : name_) out += (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) ? '_' : c;
  if (out.empty()) return "Unfiled";
  if (out[0] == '.') out[0] = '_';  // never a hidden file, "." or ".."
  return out;
}

CCategoryMgr::CCategoryMgr(const CCategoryMgr& other) {
  *this = other;
}

CCategoryMgr& CCategoryMgr::operator=(const CCategoryMgr& other) {
  if (this == &other) return *this;
  for (int i = 0; i < kSlots; ++i)
    slots_[i] = other.slots_[i] ? std::make_unique<CCategory>(*other.slots_[i]) : nullptr;
  // The walk does not carry over: FindNext gives null until FindFirst is called.
  cursor_ = kSlots;
  return *this;
}

CCategory* CCategoryMgr::FindFirst() {
  // One before slot 0, because FindNext steps before it looks.
  cursor_ = -1;
  return FindNext();
}

CCategory* CCategoryMgr::FindNext() {
  while (cursor_ < kSlots) {
    ++cursor_;
    if (cursor_ < kSlots && slots_[cursor_]) return slots_[cursor_].get();
  }
  return nullptr;
}

int32_t CCategoryMgr::FindName(const std::string& name, CCategory*& out) {
  for (auto& slot : slots_)
    if (slot && slot->GetName() == name) return out = slot.get(), 0;
  out = nullptr;
  return kRowtabNotFound;
}

int32_t CCategoryMgr::FindID(uint8_t id, CCategory*& out) {
  for (auto& slot : slots_)
    if (slot && slot->GetID() == id) return out = slot.get(), 0;
  out = nullptr;
  return kRowtabNotFound;
}

int32_t CCategoryMgr::FindIndex(int32_t index, CCategory*& out) {
  out = (index >= 0 && index < kSlots) ? slots_[index].get() : nullptr;
  return out ? 0 : kRowtabNotFound;
}

int32_t CCategoryMgr::Add(CCategory* category) {
  if (!category) return kRowtabBadArgument;
  const int32_t index = category->GetIndex();
  if (index < 0 || index >= kSlots || slots_[index]) return kRowtabCategoryRefused;
  // The slot is fixed by the index read here; a later SetIndex on the category does not move it.
  slots_[index].reset(category);
  return 0;
}

int32_t CCategoryMgr::Delete(int32_t index) {
  if (index < 0 || index >= kSlots || !slots_[index]) return kRowtabNotFound;
  slots_[index].reset();
  return 0;
}

void CCategoryMgr::DeleteAllCategories(int32_t /*freeThem*/) {
  // The manager owns every category it took, so they are always freed.
  for (auto& slot : slots_) slot.reset();
  cursor_ = kSlots;
}

int32_t CCategoryMgr::GetFreeIndex() const {
  for (int i = 0; i < kSlots; ++i)
    if (!slots_[i]) return i;
  return -1;
}

int32_t CCategoryMgr::GetCount() const {
  int32_t n = 0;
  for (auto& slot : slots_) n += slot ? 1 : 0;
  return n;
}
