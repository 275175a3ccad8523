// The install list from the install queue's kinds, and the backup list.
#include "manager/conduit/text_field.h"
#include "manager/conduits/conduit_list.h"
#include "suite/condreg/condreg.h"
#include "suite/instqueue/instqueue.h"

namespace {

// This is the last priority InsertByPriority accepts. As all entries here share it, they keep the
// order in which they were added.
constexpr int32_t kListedPriority = 4;
constexpr size_t kKindNameBuffer = 256;
constexpr size_t kBackupFileBuffer = 261;
constexpr char kBackupName[] = "Backup";
constexpr uint32_t kBackupCreator = 0xFFFFFFFF;

}  // namespace

int32_t CInstallConduitList::LoadInstallConduits() {
  const int32_t n = CountInstallKinds();
  int32_t added = 0;
  for (int32_t i = 0; i < n; ++i) {
    InstallKindRecord record{};
    int32_t size = sizeof record;
    // Zero counts as a failure here too, so a kind without a record is skipped and the loop goes
    // on.
    if (GetInstallKindRecord(i, &record, &size) <= 0) continue;
    char name[kKindNameBuffer] = {};
    // The record call received size by pointer and may have changed it, so it is set again for the
    // name buffer.
    size = sizeof name;
    // A kind without a readable name is still listed; its settings key is then empty.
    if (GetInstallKindName(i, name, &size) <= 0) name[0] = '\0';

    auto entry = std::make_unique<CInstallConduitDLL>(this, GetSize());
    const std::string library(TextFieldView(record.library));
    entry->SetFileName(library);
    entry->SetName(library);
    entry->SetSettingsKey(std::string(TextFieldView(name)));
    entry->SetDirectory(std::string(TextFieldView(record.directory)));
    entry->SetCreator(record.creator);
    entry->SetKindCode(record.code);
    entry->SetPriority(kListedPriority);
    if (ValidateConduitEntry(*entry) != 0) continue;
    // InsertByPriority takes a reference to a base-class pointer, to which a pointer to the
    // derived class cannot bind, so ownership moves to one first.
    std::unique_ptr<CConduitDLL> base = std::move(entry);
    // A kind that replaces an earlier one with the same creator is counted too, so the result can
    // exceed the list's growth.
    if (InsertByPriority(base)) ++added;
  }
  return added;
}

int32_t CBackupConduitList::LoadBackupConduit() {
  char file[kBackupFileBuffer] = {};
  int32_t size = sizeof file;
  GetBackupConduitFile(file, &size);
  file[sizeof file - 1] = '\0';
  // The call's result is not looked at: a buffer still zeroed means there is no backup conduit to
  // load.
  if (file[0] == '\0') return 0;

  auto entry = std::make_unique<CBackupConduitDLL>(this, GetSize());
  entry->SetName(kBackupName);
  entry->SetFileName(file);
  entry->SetDirectory(kBackupName);
  entry->SetCreator(kBackupCreator);
  entry->SetPriority(kListedPriority);
  if (ValidateConduitEntry(*entry) != 0) return 0;
  std::unique_ptr<CConduitDLL> base = std::move(entry);
  return InsertByPriority(base) ? 1 : 0;
}
