// A conduit made only to show that a plug-in built against the conduit header
// alone is loaded and called by its entry points' names and types. It answers
// every call from what it was given, so the test can see what crossed.
#include <cstdio>
#include <cstring>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "manager/conduit/text_field.h"

namespace {

constexpr char kName[] = "Test Conduit";

bool LoadName(char* buffer, uint32_t capacity) {
  if (capacity < sizeof kName) return false;
  std::memcpy(buffer, kName, sizeof kName);
  return true;
}

}  // namespace

extern "C" {

int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  if (!callback) return kConduitUnknownError;
  RunInfoFault fault = CheckRunInfo(info);
  if (fault != RunInfoFault::kNone) return 0x2000 + static_cast<int32_t>(fault);
  if (!IsKnownSyncType(info->syncType)) return 0x1012;
  // What it read goes back in the file-name field, which a run may overwrite.
  char seen[256];
  const char* first = info->count > 0 && !info->databases ? info->remoteNames[0] : "";
  std::snprintf(seen, sizeof seen, "%d|%.200s|%d|%.31s|%u|%u", static_cast<int>(info->syncType),
                info->userName, static_cast<int>(info->count), first,
                static_cast<unsigned>(info->creator), static_cast<unsigned>(info->remoteLink));
  SetTextField(info->localFileName, seen);
  return callback(kNoUnloadNotice);
}

int32_t GetConduitName(char* buffer, uint16_t capacity) {
  return buffer && LoadName(buffer, capacity) ? kConduitNameCopied : kConduitNameFailed;
}

uint32_t GetConduitVersion(void) {
  return kConduitInterfaceVersion;
}

int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  return AnswerConduitInfo(kind, request, output, size, SYNC_DO_NOTHING, LoadName);
}

int32_t ConfigureConduit(ConduitActionRecord* record) {
  if (!record) return kConfigCancelled;
  record->choiceFlag = kChoicePermanent;
  record->syncType = ActionToSyncType(SyncTypeToDialogAction(record->syncType));
  return kConfigConfirmed;
}

int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  if (int32_t fault = CheckCfgConduitCall(flag, request, size)) return fault;
  request->chosenType = ActionToSyncType(SyncTypeToDialogAction(request->currentType));
  request->choiceFlag = kChoiceNextSession;
  return kConfigConfirmed;
}

}  // extern "C"

uint32_t GetMFCVersion() {
  return kClassLibraryVersion;
}
