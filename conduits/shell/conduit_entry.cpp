/*
 * Copies a name into a caller's buffer whole or not at all, and runs a dialog callback whose
 * answer reaches the manager's record only when confirmed.
 */
#include "conduits/shell/conduit_entry.h"

#include <cstring>

bool CopyConduitName(std::string_view name, char* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = '\0';
  // The NUL needs a byte too: a 10-character name fits a capacity of 11, not 10.
  if (name.empty() || name.size() >= capacity) return false;
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  return true;
}

int32_t ConfigureThrough(ConduitActionRecord* record, const ConfigAsker& ask) {
  if (record == nullptr) return kConfigCancelled;
  record->choiceFlag = 0;
  const ConfigAnswer answer = ask(record->syncType);
  if (!answer.confirmed) return kConfigCancelled;
  record->syncType = static_cast<SyncType>(answer.syncType);
  record->choiceFlag = answer.choiceFlag;
  return kConfigConfirmed;
}

int32_t CfgThrough(ConduitConfigRequest& request, const ConfigAsker& ask) {
  const ConfigAnswer answer = ask(request.currentType);
  // Unlike ConfigureThrough, a cancel here leaves the request's earlier choiceFlag as it was.
  if (!answer.confirmed) return kConfigCancelled;
  request.chosenType = static_cast<SyncType>(answer.syncType);
  request.choiceFlag = answer.choiceFlag;
  return kConfigConfirmed;
}
