// The notifiers named in the manager's settings section: every text value
// whose name contains "Notifier" (as written, case and all) names one
// library; the list keeps the store's order.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "manager/notifiers/notifier.h"

namespace tandry {
class CRegistryReader;
}

namespace notifiers {

class CNotifierList {
 public:
  CNotifierList() = default;
  virtual ~CNotifierList() = default;
  CNotifierList(const CNotifierList&) = delete;
  CNotifierList& operator=(const CNotifierList&) = delete;

  // Replaces the list with the notifiers of the current user's settings;
  // refused is given to each (see CNotifier).
  void Load(CNotifier::RefusalSink refused = {});
  // The same from a reader of the caller's (tests).
  void Load(tandry::CRegistryReader& reader, CNotifier::RefusalSink refused = {});

  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  CNotifier& operator[](size_t i) { return *list_[i]; }
  auto begin() { return list_.begin(); }
  auto end() { return list_.end(); }

  // Frees every loaded library.
  void FreeAll();

 private:
  std::vector<std::unique_ptr<CNotifier>> list_;
};

}  // namespace notifiers
