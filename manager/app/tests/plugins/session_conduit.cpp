// A conduit for the session tests, built as a plug-in like every conduit. The
// test chooses what it does through the environment, per creator text C:
//   TANDRY_TEST_CONDUIT_<C>=result  the value OpenConduit returns (default 0)
//   TANDRY_TEST_CONDUIT_<C>=open    open the first database it was given and
//                                   return what the Sync API answered
// and every run appends one line to the file TANDRY_TEST_CONDUIT_TRACE names:
//   creator syncType count firstName localFolder
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "synclib/sync_api.h"

namespace {

constexpr char kName[] = "Session Conduit";

bool LoadName(char* buffer, uint32_t capacity) {
  if (capacity < sizeof kName) return false;
  std::memcpy(buffer, kName, sizeof kName);
  return true;
}

std::string CreatorText(uint32_t creator) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((creator >> shift) & 0xFF);
    text += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? c : '_';
  }
  return text;
}

const char* FirstName(const ConduitRunInfo* info) {
  if (info->count <= 0) return "-";
  if (info->databases) return info->databases[0]->name;
  return info->remoteNames[0] ? info->remoteNames[0] : "-";
}

}  // namespace

extern "C" {

TANDRY_CONDUIT_EXPORT int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  if (!callback || CheckRunInfo(info) != RunInfoFault::kNone) return kConduitUnknownError;
  const std::string creator = CreatorText(info->creator);
  if (const char* trace = std::getenv("TANDRY_TEST_CONDUIT_TRACE")) {
    if (FILE* out = std::fopen(trace, "a")) {
      std::fprintf(out, "%s %d %d %s %s\n", creator.c_str(), static_cast<int>(info->syncType),
                   static_cast<int>(info->count), FirstName(info), info->localFolder);
      std::fclose(out);
    }
  }
  const char* what = std::getenv(("TANDRY_TEST_CONDUIT_" + creator).c_str());
  if (!what) return 0;
  if (std::strcmp(what, "open") == 0) {
    uint8_t handle = 0;
    const SyncResult result = SyncOpenDB(FirstName(info), 0, &handle, 0x80);
    if (result == 0) SyncCloseDB(handle);
    return result;
  }
  return static_cast<int32_t>(std::strtol(what, nullptr, 0));
}

TANDRY_CONDUIT_EXPORT int32_t GetConduitName(char* buffer, uint16_t capacity) {
  return buffer && LoadName(buffer, capacity) ? kConduitNameCopied : kConduitNameFailed;
}

TANDRY_CONDUIT_EXPORT uint32_t GetConduitVersion(void) {
  if (const char* version = std::getenv("TANDRY_TEST_CONDUIT_VERSION"))
    return static_cast<uint32_t>(std::strtoul(version, nullptr, 0));
  return kConduitInterfaceVersion;
}

TANDRY_CONDUIT_EXPORT int32_t GetConduitInfo(ConduitInfoKind kind, const void* request,
                                             void* output, uint32_t* size) {
  return AnswerConduitInfo(kind, request, output, size, SYNC_FAST, LoadName);
}
}
