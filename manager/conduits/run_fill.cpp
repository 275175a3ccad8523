// The parts of a run record that depend on the entry: its local folder and
// desktop file, and the handheld databases or names it is to handle.
#include <cstring>

#include "manager/conduit/text_field.h"
#include "manager/conduits/conduit_dll.h"
#include "manager/conduits/entry_log.h"
#include "manager/users/account_folder.h"
#include "platform/files/paths.h"
#include "platform/text/format.h"

namespace {

constexpr size_t kMaxRemoteName = 31;

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string_view DatabaseName(const DatabaseListEntry* entry) {
  return TextFieldView(entry->name);
}

}  // namespace

// Fills the record's file name and folder and creates the folder on disk. On false the file name
// may already be set, so the caller must go by the result and not by the fields.
bool CConduitDLL::PrepareLocalFolder(CUserMgr* users, CUser* account, ConduitRunInfo* run) {
  if (users == nullptr || account == nullptr || run == nullptr) return false;
  std::string firstFile;
  // A missing, empty or overlong file name is no failure: the field keeps what it had. The size
  // must be strictly smaller to leave room for the terminator.
  if (GetEntryFileName(0, firstFile) && !firstFile.empty() &&
      firstFile.size() < sizeof run->localFileName) {
    SetTextField(run->localFileName, firstFile);
  }
  const std::optional<std::string> accountFolder =
      users::AccountFolderPath(users->GetBaseDirectory(), account->GetDirectory());
  if (!accountFolder) {
    Verbose(conduits::EntryText(IDS_ACCOUNT_FOLDER_REFUSED, account->GetDirectory()));
    return false;
  }
  std::string folder = *accountFolder + "/" + directory();
  if (folder.empty()) return false;
  const bool flash = host().flashFlags && host().flashFlags();
  // With the flash flag set the folder is not created, but its path still goes into the record.
  if (!flash && !platform::MakeDirs(folder)) {
    Verbose(conduits::EntryText(IDS_LOCAL_FOLDER_NOT_MADE, folder));
    return false;
  }
  // The separator is added before the length check so that it counts towards the field.
  // "/core/SmithA" with directory "Memo" gives "/core/SmithA/Memo/"; with an empty directory the
  // path already ends in '/' and gets no second one.
  if (!EndsInSeparator(folder)) folder += '/';
  // A folder cut or dropped would have the conduit write relative to the
  // working folder.
  if (!SetTextField(run->localFolder, folder)) {
    Verbose(conduits::EntryText(IDS_LOCAL_FOLDER_TOO_LONG, folder));
    return false;
  }
  Verbose("Local path is " + folder);
  return true;
}

namespace {

void LogRemoteNames(const ConduitRunInfo& run, const std::function<void(const std::string&)>& log) {
  if (!log) return;
  log(platform::FormatPrintf("   Path name: %s",
                             std::string(TextFieldView(run.localFolder)).c_str()));
  // The pointer array, when set, covers the full count; the name slots end at kMaxRemoteNames, so
  // a later index without the array logs an empty name.
  for (int32_t i = 0; i < run.count; ++i) {
    std::string name;
    if (run.databases != nullptr)
      name = DatabaseName(run.databases[i]);
    else if (i < kMaxRemoteNames && run.remoteNames[i] != nullptr)
      name = run.remoteNames[i];
    log(platform::FormatPrintf("   Remote name %i is %s", static_cast<int>(i), name.c_str()));
  }
}

// Without names to show, the log is written only if one of the two lowest debug bits is set: level
// 4 stays silent, level 5 does not.
bool WantsRemoteLog(bool filled, const ConduitHost& host) {
  return filled || (host.debugLevel && (host.debugLevel() & 0x3) != 0);
}

// Every database of the group through the pointer array; the first 32 also
// by name when wanted.
void PassDatabases(const inventory::CDbGroup& group, ConduitRunInfo& run, bool withNames) {
  const auto& all = group.Entries();
  // The array is allocated anew on each call and handed over in the record. It holds the group's
  // own entry pointers, and the name slots point into those entries, so the group must outlive the
  // record's use.
  run.databases = new DatabaseListEntry*[all.size()];
  for (size_t i = 0; i < all.size(); ++i) run.databases[i] = all[i];
  if (withNames) {
    size_t slot = 0;
    for (DatabaseListEntry* entry : group.Slots()) run.remoteNames[slot++] = entry->name;
  }
  run.count = static_cast<int32_t>(all.size());
}

}  // namespace

bool CConduitDLL::FillRemoteNames(inventory::CDbGroup* group, ConduitRunInfo* run) {
  if (run == nullptr) return false;
  run->count = 0;
  // The databases found on the handheld win; the entry's configured names serve only when the
  // group is missing or empty.
  if (group != nullptr && group->EntryCount() > 0) {
    PassDatabases(*group, *run, true);
  } else {
    for (const std::string& name : remoteDatabases()) {
      if (run->count >= kMaxRemoteNames) break;
      // A skipped name takes no slot, so the filled slots stay contiguous from 0 to count - 1.
      if (name.empty() || name.size() > kMaxRemoteName) continue;
      // Only the pointer is stored, so the entry's string must stay alive and unchanged while the
      // record is in use.
      run->remoteNames[run->count++] = name.c_str();
    }
  }
  const bool filled = run->count > 0;
  if (WantsRemoteLog(filled, host())) LogRemoteNames(*run, host().verbose);
  return filled;
}

// Install entries need no databases: the result is true even for a null record, and count is left
// alone.
bool CInstallConduitDLL::FillRemoteNames(inventory::CDbGroup*, ConduitRunInfo* run) {
  if (run != nullptr && WantsRemoteLog(true, host())) LogRemoteNames(*run, host().verbose);
  return true;
}

// Unlike the sync entry, this one has no configured names to fall back on and leaves the name
// slots unfilled; an empty group gives false.
bool CBackupConduitDLL::FillRemoteNames(inventory::CDbGroup* group, ConduitRunInfo* run) {
  if (run == nullptr) return false;
  run->count = 0;
  const bool filled = group != nullptr && group->EntryCount() > 0;
  if (filled) PassDatabases(*group, *run, false);
  if (WantsRemoteLog(filled, host())) LogRemoteNames(*run, host().verbose);
  return filled;
}
