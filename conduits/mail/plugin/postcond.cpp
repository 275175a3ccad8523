// postcond.so: the mail conduit's exports.
#include "conduits/mail/plugin/mail_module.h"

namespace {

// Made at load, destroyed at unload: the library's application.
CMailConduitApp theApp;

}  // namespace

extern "C" {

int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  return MailOpenConduit(callback, info);
}

int32_t GetConduitName(char* buffer, uint16_t size) {
  return MailGetConduitName(buffer, size);
}

uint32_t GetConduitVersion(void) {
  return MailGetConduitVersion();
}

int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  return MailGetConduitInfo(kind, request, output, size);
}

int32_t ConfigureConduit(ConduitActionRecord* record) {
  return MailConfigureConduit(record, &theApp);
}

}  // extern "C"
