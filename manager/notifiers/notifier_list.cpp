/*
 * Turns matching settings values into notifier objects that hold a path; loading the libraries is
 * left to the caller.
 */
#include "manager/notifiers/notifier_list.h"

#include <string>
#include <utility>

#include "manager/common/registry_reader.h"
#include "manager/startup/manager_settings.h"

namespace notifiers {

void CNotifierList::Load(CNotifier::RefusalSink refused) {
  tandry::CRegistryReader reader(tandry::HKEY_CURRENT_USER);
  Load(reader, std::move(refused));
}

void CNotifierList::Load(tandry::CRegistryReader& reader, CNotifier::RefusalSink refused) {
  // Destroying the old notifiers also frees the libraries they had loaded.
  list_.clear();
  std::string name, data;
  for (bool more = reader.FirstStringValue(startup::ManagerKey(), name, data); more;
       more = reader.NextStringValue(name, data)) {
    if (name.find("Notifier") == std::string::npos) continue;
    // The size before the push is the index, so skipped values leave no gaps.
    list_.push_back(std::make_unique<CNotifier>(static_cast<int>(list_.size()), data, refused));
  }
}

void CNotifierList::FreeAll() {
  for (auto& notifier : list_) notifier->FreeNotifier();
}

}  // namespace notifiers
