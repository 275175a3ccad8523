/*
 * Checks what crosses between the manager and a conduit before it is used. The two call checks
 * return 0 or the code of the first fault they meet, so the order of their tests decides which
 * code a call with several faults gets. AnswerConduitInfo runs its check first and writes output
 * only after it passes. CheckRunInfo does the same kind of work for a run record, and
 * RunInfoFaultText turns its result into a message.
 */
#include "manager/conduit/conduit_checks.h"

#include <cstring>

#include "manager/conduit/text_field.h"
#include "synclib/sync_records.h"

namespace {

constexpr uint32_t kInfoRequestSize = sizeof(ConduitInfoRequest);
// CheckConduitInfoCall reads the version and the size as two adjoining words, which holds only
// while size directly follows version.
static_assert(offsetof(ConduitInfoRequest, size) == sizeof(uint32_t));
constexpr uint32_t kConfigRequestSize = sizeof(ConduitConfigRequest);
constexpr size_t kHandheldNameWidth = sizeof(DatabaseListEntry::name);

// The kinds whose answer is a single 32-bit word.
bool IsWordKind(int32_t kind) {
  return kind == INFO_MFC_VERSION || kind == INFO_DEFAULT_TYPE;
}

}  // namespace

// An unknown kind is reported last: kind 9 gives CCE_NO_OUTPUT without an output, and
// CCE_UNKNOWN_KIND only once output and size are both given. For INFO_NAME the capacity in *size
// is not judged here but handed to the name loader.
int32_t CheckConduitInfoCall(int32_t kind, const void* request, const void* output,
                             const uint32_t* size) {
  if (!output) return CCE_NO_OUTPUT;
  if (!size) return CCE_NO_SIZE;
  if (kind == INFO_NAME) {
    if (!request) return CCE_NO_REQUEST;
    // Only the head is read: a caller's record of another size may be shorter.
    uint32_t head[2];
    // Copied rather than read through a cast pointer, so request needs no particular alignment.
    std::memcpy(head, request, sizeof head);
    if (head[0] != kInfoRequestVersion || head[1] != kInfoRequestSize) return CCE_BAD_REQUEST;
    return 0;
  }
  // The capacity must match exactly: 4 is accepted, while 2 and 8 both give CCE_BAD_SIZE.
  if (IsWordKind(kind)) return *size == sizeof(uint32_t) ? 0 : CCE_BAD_SIZE;
  return CCE_UNKNOWN_KIND;
}

int32_t AnswerConduitInfo(int32_t kind, const void* request, void* output, const uint32_t* size,
                          SyncType defaultType, ConduitNameLoader loadName) {
  if (int32_t fault = CheckConduitInfoCall(kind, request, output, size)) return fault;
  if (kind == INFO_NAME) {
    // A missing loader and a loader that fails look the same to the caller.
    if (!loadName || !loadName(static_cast<char*>(output), *size)) return CCE_NO_NAME;
    return 0;
  }
  uint32_t word = kind == INFO_MFC_VERSION ? kClassLibraryVersion : uint32_t(defaultType);
  // The check above made sure that output holds exactly these four bytes; copying them asks no
  // alignment of it.
  std::memcpy(output, &word, sizeof word);
  return 0;
}

int32_t CheckCfgConduitCall(uint32_t flag, const ConduitConfigRequest* request,
                            const uint32_t* size) {
  if (!request) return CCE_NO_REQUEST;
  if (!size) return CCE_NO_CONFIG_SIZE;
  // Tested before any field of request is read, so a caller that states another record size is
  // turned away before version is touched.
  if (*size != kConfigRequestSize) return CCE_BAD_CONFIG_SIZE;
  if (flag != 0) return CCE_BAD_FLAG;
  if (request->version != kConfigRequestVersion) return CCE_BAD_VERSION;
  return 0;
}

// Stops at the first fault. The record's own texts come first, then the count, then the list that
// the count belongs to: databases when that pointer is set, otherwise remoteNames.
RunInfoFault CheckRunInfo(const ConduitRunInfo* info) {
  if (!info) return RunInfoFault::kNoRecord;
  if (!IsTextTerminated(info->localFolder)) return RunInfoFault::kUnterminatedFolder;
  if (!IsTextTerminated(info->localFileName)) return RunInfoFault::kUnterminatedFileName;
  if (!IsTextTerminated(info->userName)) return RunInfoFault::kUnterminatedUserName;
  if (!IsTextTerminated(info->registryKey)) return RunInfoFault::kUnterminatedRegistryKey;
  const int32_t count = info->count;
  if (count < 0) return RunInfoFault::kNegativeCount;
  if (DatabaseListEntry** databases = info->databases) {
    for (int32_t i = 0; i < count; ++i) {
      const DatabaseListEntry* entry = databases[i];
      if (!entry) return RunInfoFault::kMissingDatabase;
      // The width is passed along because name is checked against the fixed size of its field.
      if (!IsTextTerminated(entry->name, kHandheldNameWidth))
        return RunInfoFault::kUnterminatedDbName;
    }
    // With databases given, count describes that array, so neither the slot limit nor the remote
    // names below apply.
    return RunInfoFault::kNone;
  }
  // Has to come before the loop, which would otherwise index past the array: 32 names fill it, and
  // 33 give kTooManyNames.
  if (count > kMaxRemoteNames) return RunInfoFault::kTooManyNames;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = info->remoteNames[i];
    if (!name) return RunInfoFault::kMissingName;
    // strnlen looks at no more than the width of a handheld name. Reaching that width means no
    // terminator was found, so the longest accepted name is one character shorter.
    if (strnlen(name, kHandheldNameWidth) == kHandheldNameWidth)
      return RunInfoFault::kUnterminatedName;
  }
  return RunInfoFault::kNone;
}

const char* RunInfoFaultText(RunInfoFault fault) {
  switch (fault) {
    case RunInfoFault::kNone:
      return "Run record is sound";
    case RunInfoFault::kNoRecord:
      return "No run record";
    case RunInfoFault::kUnterminatedFolder:
      return "Run record: local folder does not end within its field";
    case RunInfoFault::kUnterminatedFileName:
      return "Run record: local file name does not end within its field";
    case RunInfoFault::kUnterminatedUserName:
      return "Run record: user name does not end within its field";
    case RunInfoFault::kUnterminatedRegistryKey:
      return "Run record: registry key does not end within its field";
    case RunInfoFault::kNegativeCount:
      return "Run record: negative database count";
    case RunInfoFault::kTooManyNames:
      return "Run record: more remote names than slots";
    case RunInfoFault::kMissingName:
      return "Run record: a counted remote name is missing";
    case RunInfoFault::kUnterminatedName:
      return "Run record: a remote name is longer than a handheld name";
    case RunInfoFault::kMissingDatabase:
      return "Run record: a counted database is missing";
    case RunInfoFault::kUnterminatedDbName:
      return "Run record: a database name does not end within its field";
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch,
  // compilers can warn when a new fault has no text.
  return "Run record: unknown fault";
}
