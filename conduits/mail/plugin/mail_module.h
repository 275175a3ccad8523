// The mail conduit plug-in's module: its state (one copy per loaded
// library), the choice of adapter from the user's Interface setting, and
// the bodies of the entry points that postcond.cpp exports.
#pragma once

#include <cstdint>
#include <string_view>

#include "conduits/mail/adapters/mail_thunk.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/shell/conduit_app.h"
#include "manager/conduit/conduit_api.h"

enum class MailAdapterKind { kNone, kMapiThunk, kMapi32, kVim };

// The Interface value (any case) to the adapter that serves it.
MailAdapterKind ChooseMailAdapter(std::string_view interfaceName, HLANG languageLibrary = nullptr);

struct MailModuleState {
  int32_t instances = 0;
  uint32_t versionChecked = 0;
  MailThunkRegistration thunk;
  CMailSettings settings;
};
MailModuleState& MailModule();

// The library's application: its start raises the instance count; the last
// end releases the thunk and frees Kernel32.Dll.
class CMailConduitApp : public CConduitApp {
 public:
  explicit CMailConduitApp(const ConduitStartup& startup = ConduitStartup::Library());
  ~CMailConduitApp();
};

int32_t MailOpenConduit(ConduitCallback callback, ConduitRunInfo* info);
int32_t MailGetConduitName(char* buffer, uint16_t size);
uint32_t MailGetConduitVersion();
int32_t MailGetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size);
int32_t MailConfigureConduit(ConduitActionRecord* record, CConduitApp* app);
// Binds UTRegister and UTUnRegister and registers mapibr16: see
// MailThunkRegistration::Register.
int32_t RegisterMailThunk();
