// The checks every conduit makes on what the manager hands it, and the answer
// to GetConduitInfo that all of this system's conduits give. No manager code
// is needed: conduits link this alone.
#pragma once

#include <cstdint>

#include "manager/conduit/conduit_api.h"

// GetConduitInfo's argument checks, in the order the codes are given: 0 when
// the call may be answered, else its ConduitCallError. The request is looked
// at only for INFO_NAME; the output capacity only for the 32-bit kinds.
int32_t CheckConduitInfoCall(int32_t kind, const void* request, const void* output,
                             const uint32_t* size);

// Loads the conduit's display name into buffer (capacity bytes, with its
// NUL); false when it could not.
using ConduitNameLoader = bool (*)(char* buffer, uint32_t capacity);

// The whole of GetConduitInfo for a conduit whose default is defaultType:
// the checks, then the name, kClassLibraryVersion or the default. The size is
// never written back.
int32_t AnswerConduitInfo(int32_t kind, const void* request, void* output, const uint32_t* size,
                          SyncType defaultType, ConduitNameLoader loadName);

// CfgConduit's argument checks, in the order the codes are given: 0 when the
// dialog may be shown, else its ConduitCallError.
int32_t CheckCfgConduitCall(uint32_t flag, const ConduitConfigRequest* request,
                            const uint32_t* size);

// What is wrong with a run record, in the order CheckRunInfo looks.
enum class RunInfoFault {
  kNone,
  kNoRecord,
  kUnterminatedFolder,
  kUnterminatedFileName,
  kUnterminatedUserName,
  kUnterminatedRegistryKey,
  kNegativeCount,
  kTooManyNames,        // more than kMaxRemoteNames without a database list
  kMissingName,         // a counted name slot is null
  kUnterminatedName,    // a counted name has no NUL within 32 bytes
  kMissingDatabase,     // a counted database pointer is null
  kUnterminatedDbName,  // a counted database's name has no NUL within its field
};

// Whether the record can be read safely: texts end within their fields, and
// every counted name or database pointer is there and ends within a handheld
// name's 32 bytes. The sync type is the conduit's own business (it answers
// its code for an unhandled type).
RunInfoFault CheckRunInfo(const ConduitRunInfo* info);
// A line for the conduit's log.
const char* RunInfoFaultText(RunInfoFault fault);
