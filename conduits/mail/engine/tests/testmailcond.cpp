// testmailcond.so: the mail conduit's five entry points over the engine and
// the test mail system, for the runs through tandry. The desktop inbox is
// the file "testmail.inbox" in the conduit's folder, read before the run and
// written after it, so that the next run sees what this one did. Its
// Interface setting is "testmail".
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/engine/tests/test_mail_system.h"
#include "conduits/mail/settings/mail_settings.h"
#include "manager/conduit/conduit_api.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/vorncmn.h"

namespace {

constexpr const char* kInterface = "testmail";
constexpr const char* kInboxFile = "testmail.inbox";
constexpr const char* kLanguageLibrary = "POSTLANG.DLL";

// Set by GetConduitVersion and tested by OpenConduit: a run is refused until the caller has asked
// this loaded copy for its version.
bool versionChecked = false;
// Kept for the life of the library, while the language library is open only for a run; OpenConduit
// therefore sets the handle at the start and clears it at the end.
CMailSettings settings;

// A field that fills its whole array has no NUL, so the search for one stops at size.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The language library's text wins; a missing library or an empty text falls back to the built-in
// table. The result is empty only when both have nothing.
std::string NameText(HLANG library) {
  std::string name = library ? vorncmn::LoadString(library, mail_text::kName) : "";
  if (name.empty()) {
    const char* own = MailOwnTexts().Find(mail_text::kName);
    name = own ? own : "";
  }
  return name;
}

// The name into the buffer, at most capacity - 1 characters and a NUL.
int32_t CopyName(char* buffer, uint32_t capacity) {
  int err = 0;
  HLANG library = OpenLanguageLibrary(kLanguageLibrary, nullptr, &err);
  const std::string name = NameText(library);
  CloseLanguageLibrary(library, nullptr);
  // Capacity 0 has to be refused before the subtraction below, which would wrap to a huge unsigned
  // value.
  if (name.empty() || capacity == 0) return -1;
  // For "Mail" and a capacity of 3, n is min(4, 2) = 2, and the buffer gets "Ma" and a NUL.
  const size_t n = std::min<size_t>(name.size(), capacity - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t OpenConduit(ConduitCallback callback,
                                                           ConduitRunInfo* info) {
  if (callback == nullptr || info == nullptr || !versionChecked) return -1;
  int err = 0;
  HLANG library = OpenLanguageLibrary(kLanguageLibrary, nullptr, &err);
  const std::string folder = FieldText(info->localFolder, sizeof info->localFolder);
  // Joined without a separator, so the folder must already end in a slash.
  const std::string inboxPath = folder + kInboxFile;
  const bool doNothing = info->syncType == SYNC_DO_NOTHING;
  settings.SetLanguageLibrary(library);
  if (!doNothing) settings.Load(folder);
  mailtest::Inbox inbox;
  int32_t result = 0;
  // Tested before the interface, so that a folder without mail settings ends with 0 and not as a
  // failed run.
  if (!doNothing && settings.GetSystem().empty()) {
    result = 0;  // not set up: the settings wrote their warning
  } else if (!doNothing && strcasecmp(settings.GetInterface().c_str(), kInterface) != 0) {
    result = -1;
  } else if (access(inboxPath.c_str(), F_OK) == 0 && !mailtest::LoadInbox(inboxPath, inbox)) {
    // A missing inbox file is no error and gives an empty inbox. One that cannot be loaded ends
    // the run here, and since saving belongs to the last branch, the file is left as it was.
    result = -1;
  } else {
    {
      // The engine works on inbox by reference; the inner block ends its life before the inbox is
      // written and the library closed.
      mailtest::TestMailSystem engine(callback, info, inbox, library);
      engine.UseMailSettings(&settings);
      result = engine.RunMailSync();
    }
    // The inbox is written after a failed run too, since the run may have changed it. A failed
    // write replaces only a result of 0, so an error from the run is kept.
    if (!doNothing && !mailtest::SaveInbox(inboxPath, inbox) && result == 0) result = -1;
  }
  settings.SetLanguageLibrary(nullptr);
  CloseLanguageLibrary(library, nullptr);
  return result;
}

__attribute__((visibility("default"))) int32_t GetConduitName(char* buffer, uint16_t capacity) {
  if (buffer == nullptr) return -1;
  return CopyName(buffer, capacity);
}

__attribute__((visibility("default"))) uint32_t GetConduitVersion(void) {
  versionChecked = true;
  return kConduitInterfaceVersion;
}

__attribute__((visibility("default"))) int32_t GetConduitInfo(ConduitInfoKind kind,
                                                              const void* request, void* output,
                                                              uint32_t* size) {
  if (output == nullptr) return CCE_NO_OUTPUT;
  if (size == nullptr) return CCE_NO_SIZE;
  switch (kind) {
    case INFO_NAME: {
      if (request == nullptr) return CCE_NO_REQUEST;
      const auto* r = static_cast<const ConduitInfoRequest*>(request);
      if (r->version != kInfoRequestVersion || r->size != sizeof(ConduitInfoRequest)) {
        return CCE_BAD_REQUEST;
      }
      return CopyName(static_cast<char*>(output), *size & 0xFFFF) == 0 ? 0 : CCE_NO_NAME;
    }
    case INFO_MFC_VERSION:
      // Here the size must be exactly that of the answer; for the name it is a capacity.
      if (*size != 4) return CCE_BAD_SIZE;
      *static_cast<uint32_t*>(output) = kClassLibraryVersion;
      return 0;
    case INFO_DEFAULT_TYPE:
      if (*size != 4) return CCE_BAD_SIZE;
      *static_cast<uint32_t*>(output) = SYNC_DO_NOTHING;
      return 0;
  }
  return CCE_UNKNOWN_KIND;
}

__attribute__((visibility("default"))) int32_t ConfigureConduit(ConduitActionRecord*) {
  return 0;
}

}  // extern "C"
