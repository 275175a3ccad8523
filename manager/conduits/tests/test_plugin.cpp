// The conduits the entry tests load. One source, several plug-ins: what each
// exports is chosen when it is built, what it answers by the environment.
//   TCOND_VERSION     GetConduitVersion's answer (default 0x101)
//   TCOND_DEFAULT     INFO_DEFAULT_TYPE's answer (default: the built-in one)
//   TCOND_MFC_ERROR   INFO_MFC_VERSION answers CCE_BAD_SIZE
//   TCOND_NO_NAME     INFO_NAME fails, so GetConduitName is asked
//   TCOND_LONG_NAME   INFO_NAME fills the whole buffer, leaving out the NUL
//   TCOND_RESULT      OpenConduit's result; "count" gives the runs so far
//   TCOND_DUMP        file that CfgConduit writes the request it got to
//   TCOND_CHOSEN      the type CfgConduit and ConfigureConduit choose
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "manager/conduit/conduit_api.h"
#include "manager/conduit/vorn41_api.h"
#ifdef TCOND_TIMER
#include "platform/msgloop/message_loop.h"
#endif

#ifndef TCOND_DEFAULT_TYPE
#define TCOND_DEFAULT_TYPE SYNC_FAST
#endif

#ifndef TCOND_ADAPTER
namespace {

int32_t runs = 0;  // static state: fresh after every real unload

long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtol(value, nullptr, 0) : fallback;
}

}  // namespace
#endif

#ifdef TCOND_ADAPTER

extern "C" TANDRY_CONDUIT_EXPORT int32_t Synchronize41Conduit(ConduitCallback callback,
                                                              ConduitRunInfo*,
                                                              const std::string* conduitFile) {
  callback(("adapter runs " + *conduitFile).c_str());
  return 41;
}

extern "C" TANDRY_CONDUIT_EXPORT int32_t Configure41Conduit(ConduitActionRecord* record,
                                                            const std::string* conduitFile) {
  if (*conduitFile != "oldcond.so") return kConfigCancelled;
  record->syncType = SYNC_DESKTOP_OVERWRITES;
  record->choiceFlag = kChoicePermanent;
  return kConfigConfirmed;
}

#else

#ifdef TCOND_TIMER
int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo*) {
  ++runs;
  platform::MessageLoop::Current().SetTimer(10, [callback](uint32_t) { callback("tick"); });
  return kConduitSuccess;
}
#else
int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo*) {
  ++runs;
  const char* result = std::getenv("TCOND_RESULT");
  if (result && std::strcmp(result, "count") == 0) return runs;
  if (callback) callback("conduit runs");
  return static_cast<int32_t>(EnvNumber("TCOND_RESULT", kConduitSuccess));
}
#endif

int32_t GetConduitName(char* buffer, uint16_t capacity) {
  const char name[] = "Plain Name";
  if (capacity < sizeof name) return kConduitNameFailed;
  std::memcpy(buffer, name, sizeof name);
  return kConduitNameCopied;
}

uint32_t GetConduitVersion() {
  return static_cast<uint32_t>(EnvNumber("TCOND_VERSION", kConduitInterfaceVersion));
}

#ifndef TCOND_NO_INFO
int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  if (output == nullptr) return CCE_NO_OUTPUT;
  if (size == nullptr) return CCE_NO_SIZE;
  switch (kind) {
    case INFO_NAME: {
      auto* r = static_cast<const ConduitInfoRequest*>(request);
      if (r == nullptr) return CCE_NO_REQUEST;
      if (r->version != 1 || r->size != 80) return CCE_BAD_REQUEST;
      if (std::getenv("TCOND_NO_NAME")) return CCE_NO_NAME;
      if (std::getenv("TCOND_LONG_NAME")) {  // fills the buffer without its NUL
        std::memset(output, 'n', *size);
        return 0;
      }
      std::snprintf(static_cast<char*>(output), *size, "Info Name for %s", r->userName);
      return 0;
    }
    case INFO_MFC_VERSION: {
      if (*size != 4 || std::getenv("TCOND_MFC_ERROR")) return CCE_BAD_SIZE;
      const int32_t version = kClassLibraryVersion;
      std::memcpy(output, &version, 4);
      return 0;
    }
    case INFO_DEFAULT_TYPE: {
      if (*size != 4) return CCE_BAD_SIZE;
      const int32_t type = static_cast<int32_t>(EnvNumber("TCOND_DEFAULT", TCOND_DEFAULT_TYPE));
      std::memcpy(output, &type, 4);
      return 0;
    }
  }
  return CCE_UNKNOWN_KIND;
}
#endif

int32_t ConfigureConduit(ConduitActionRecord* record) {
  if (!std::getenv("TCOND_CHOSEN")) return kConfigCancelled;
  record->syncType = static_cast<SyncType>(EnvNumber("TCOND_CHOSEN", 0));
  record->choiceFlag = kChoiceNextSession;
  return kConfigConfirmed;
}

#ifndef TCOND_NO_CFG
int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  if (request == nullptr) return CCE_NO_REQUEST;
  if (size == nullptr) return CCE_NO_CONFIG_SIZE;
  if (*size != 352) return CCE_BAD_CONFIG_SIZE;
  if (flag != 0) return CCE_BAD_FLAG;
  if (const char* dump = std::getenv("TCOND_DUMP")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(request, 1, sizeof *request, f);
      std::fclose(f);
    }
  }
  if (!std::getenv("TCOND_CHOSEN")) return kConfigCancelled;
  request->chosenType = static_cast<SyncType>(EnvNumber("TCOND_CHOSEN", 0));
  request->choiceFlag = kChoicePermanent;
  return kConfigConfirmed;
}
#endif

#endif  // TCOND_ADAPTER
