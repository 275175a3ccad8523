// A collection keyed by a 16-bit index that owns its elements, as the
// message store, the recipient lists and the filter's words keep them.
// Between a load and a save the indexes run from 0 to count - 1 without gaps;
// a save may leave gaps, so Append never takes an index that is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

inline constexpr size_t kMaxCollectionElements = 0x10000;

template <class T>
class CIndexedCollection {
 public:
  CIndexedCollection() = default;
  CIndexedCollection(const CIndexedCollection&) = delete;
  CIndexedCollection& operator=(const CIndexedCollection&) = delete;
  CIndexedCollection(CIndexedCollection&&) noexcept = default;
  CIndexedCollection& operator=(CIndexedCollection&&) noexcept = default;

  // Stores the element under the index equal to the count (or, after a save
  // left gaps, the first free one above it) and gives that index; -1 when
  // the collection is full, the element then destroyed.
  int32_t Append(std::unique_ptr<T> element) {
    if (elements_.size() >= kMaxCollectionElements || element == nullptr) return -1;
    size_t index = elements_.size();
    while (index < kMaxCollectionElements && elements_.count(static_cast<uint16_t>(index)) != 0) {
      ++index;
    }
    if (index >= kMaxCollectionElements) {
      for (index = 0; elements_.count(static_cast<uint16_t>(index)) != 0; ++index) {
      }
    }
    elements_.emplace(static_cast<uint16_t>(index), std::move(element));
    return static_cast<int32_t>(index);
  }

  // None when the index is absent.
  T* Lookup(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(kMaxCollectionElements)) return nullptr;
    auto it = elements_.find(static_cast<uint16_t>(index));
    return it == elements_.end() ? nullptr : it->second.get();
  }

  // Visits every element once, in index order: visit(index, element).
  template <class Visit>
  void Enumerate(Visit&& visit) const {
    for (const auto& [index, element] : elements_) visit(static_cast<int32_t>(index), *element);
  }

  // Destroys the element under the index; false when there is none.
  bool RemoveAt(int32_t index) {
    if (Lookup(index) == nullptr) return false;
    elements_.erase(static_cast<uint16_t>(index));
    return true;
  }
  // Puts the element in place of the one under the index, which is
  // destroyed; false (and the element destroyed) when the index is absent.
  bool ReplaceAt(int32_t index, std::unique_ptr<T> element) {
    if (Lookup(index) == nullptr || element == nullptr) return false;
    elements_[static_cast<uint16_t>(index)] = std::move(element);
    return true;
  }

  void RemoveAll() { elements_.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(elements_.size()); }
  bool IsEmpty() const { return elements_.empty(); }

 private:
  std::map<uint16_t, std::unique_ptr<T>> elements_;
};
