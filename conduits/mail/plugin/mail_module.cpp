/*
 * Runs a mail synchronisation by loading the user's settings, choosing an adapter from the
 * Interface value and handing the run to it. The version call has to come first, because it sets a
 * flag in the shared module state without which a run is refused. That state also keeps the
 * settings and the thunk between runs: the thunk is registered by the first run that needs it and
 * released when the last application object ends. Texts come from the language library or else
 * from the built-in table, so the name and the interface values can be found without the library.
 */
#include "conduits/mail/plugin/mail_module.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "conduits/mail/adapters/adapter_texts.h"
#include "conduits/mail/adapters/mapi_conduit.h"
#include "conduits/mail/adapters/mapi_thunk_conduit.h"
#include "conduits/mail/adapters/vim_conduit.h"
#include "conduits/mail/dialog/mail_action_dialog.h"
#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/text/ansi_case.h"
#include "conduits/shell/resource_library.h"
#include "manager/conduit/conduit_checks.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/own_table.h"

namespace {

constexpr const char* kLanguageLibrary = "POSTLANG.DLL";
constexpr uint32_t kMailVersion = 0x101;
constexpr uint32_t kMailClassLibraryVersion = 0x500;

// An empty text from the library counts as missing and leads to the built-in table. An id unknown
// to both gives an empty string, so callers need no null test.
std::string Text(HLANG library, uint32_t id) {
  if (library != nullptr) {
    std::string text = vorncmn::LoadString(library, id);
    if (!text.empty()) return text;
  }
  const char* own = MailOwnTexts().Find(id);
  return own != nullptr ? own : "";
}

// The name into a buffer of size bytes, cut to fit; false for no name.
bool CopyName(HLANG library, char* buffer, uint32_t size) {
  const std::string name = Text(library, mail_text::kName);
  if (buffer == nullptr || size == 0 || name.empty()) return false;
  // Size 4 and "Mail" give n = min(4, 3) = 3, so "Mai" and a NUL. Size 0 was refused above, as
  // size - 1 would wrap.
  const size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return true;
}

// Null means either no adapter for the kind or no memory, as the allocations do not throw; the
// caller treats both as a failed run.
std::unique_ptr<CMailConduit> MakeAdapter(MailAdapterKind kind, ConduitCallback callback,
                                          const ConduitRunInfo* info, HLANG library) {
  switch (kind) {
    case MailAdapterKind::kMapiThunk:
      // The procedure is read once, at construction, so the thunk has to be registered before
      // this. It may be null.
      return std::unique_ptr<CMailConduit>(
          new (std::nothrow) CMapiThunkConduit(callback, info, MailModule().thunk.proc(), library));
    case MailAdapterKind::kMapi32:
      return std::unique_ptr<CMailConduit>(new (std::nothrow)
                                               CMapiConduit(callback, info, library));
    case MailAdapterKind::kVim:
      return std::unique_ptr<CMailConduit>(new (std::nothrow) CVimConduit(callback, info, library));
    case MailAdapterKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

// Built at the first call, so an application object constructed while the library loads can
// already use it. As that constructor finishes later than the state's, the state is also destroyed
// later, and the destructor can still reach it.
MailModuleState& MailModule() {
  static MailModuleState state;
  return state;
}

// The whole value is compared, ignoring case but not spaces: "MAPI32" matches, "mapi32 " with its
// trailing space gives kNone.
MailAdapterKind ChooseMailAdapter(std::string_view interfaceName, HLANG library) {
  if (AnsiEqualNoCase(interfaceName, Text(library, mail_text::kInterfaceMapi))) {
    return MailAdapterKind::kMapiThunk;
  }
  if (AnsiEqualNoCase(interfaceName, Text(library, mail_text::kInterfaceMapi32))) {
    return MailAdapterKind::kMapi32;
  }
  if (AnsiEqualNoCase(interfaceName, Text(library, mail_text::kInterfaceVim32)) ||
      AnsiEqualNoCase(interfaceName, Text(library, mail_text::kInterfaceNotesVim32))) {
    return MailAdapterKind::kVim;
  }
  return MailAdapterKind::kNone;
}

CMailConduitApp::CMailConduitApp(const ConduitStartup& startup) : CConduitApp(startup) {
  ++MailModule().instances;
}

CMailConduitApp::~CMailConduitApp() {
  if (--MailModule().instances <= 0) MailModule().thunk.Release();
}

int32_t RegisterMailThunk() {
  return MailModule().thunk.Register(OwnModuleInstance());
}

int32_t MailOpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  MailModuleState& module = MailModule();
  // Comes before the run record is looked at, and nothing is logged for it.
  if (callback == nullptr || module.versionChecked == 0) return kConduitUnknownError;
  if (const RunInfoFault fault = CheckRunInfo(info); fault != RunInfoFault::kNone) {
    LogWriteLine(RunInfoFaultText(fault), kLogPlain, 0);
    return kConduitUnknownError;
  }
  // Declared ahead of the adapter and so destroyed after it, which keeps the library handle usable
  // for the whole run.
  CResourceLibrary resources(kLanguageLibrary, OwnModuleInstance());
  const HLANG library = resources.languageLibrary();
  // Answered before the settings are loaded, so such a run logs its line and returns 0 even where
  // mail is not set up.
  if (info->syncType == SYNC_DO_NOTHING) {
    const std::string line =
        Text(library, mail_text::kName) + " - " + Text(library, mail_text::kDoNothing);
    LogWriteLine(line.c_str(), kLogPlain, 0);
    return 0;
  }
  module.settings.SetLanguageLibrary(library);
  module.settings.Load(
      std::string(info->localFolder, strnlen(info->localFolder, sizeof info->localFolder)));
  // An empty system means mail is not set up, which is not a failure.
  if (module.settings.GetSystem().empty()) return 0;

  const std::string interfaceName = module.settings.GetInterface();
  const MailAdapterKind kind = ChooseMailAdapter(interfaceName, library);
  // Registration is tried only while there is no procedure. A return of 0 is a refusal and ends
  // the run; any other value lets it go on, even if the procedure is still null.
  if (kind == MailAdapterKind::kMapiThunk && module.thunk.proc() == nullptr &&
      RegisterMailThunk() == 0) {
    // Said in the log and reported as a failed run: nothing synchronised.
    LogWriteLine(("-- " + Text(library, mail_text::kName)).c_str(), kLogPlain, 0);
    LogWriteLine(AdapterText(library, mail_text::kThunkNotRegistered).c_str(),
                 kLogCopyToDesktopFailed, 0);
    return kConduitUnknownError;
  }
  // Stays the result when no adapter could be made, as for an Interface value of "lotus".
  int32_t result = kConduitUnknownError;
  if (std::unique_ptr<CMailConduit> adapter = MakeAdapter(kind, callback, info, library)) {
    adapter->UseMailSettings(&module.settings);
    result = adapter->RunMailSync();
  }
  // Sent whatever the run's result was, and after the adapter is gone, since its scope ends with
  // the if above.
  if (kind == MailAdapterKind::kMapiThunk) callback(kNoUnloadNotice);
  return result;
}

int32_t MailGetConduitName(char* buffer, uint16_t size) {
  CResourceLibrary resources(kLanguageLibrary, OwnModuleInstance());
  return CopyName(resources.languageLibrary(), buffer, size) ? kConduitNameCopied
                                                             : kConduitNameFailed;
}

uint32_t MailGetConduitVersion() {
  MailModule().versionChecked = 1;
  return kMailVersion;
}

int32_t MailGetConduitInfo(ConduitInfoKind kind, const void* request, void* output,
                           uint32_t* size) {
  if (output == nullptr) return CCE_NO_OUTPUT;
  if (size == nullptr) return CCE_NO_SIZE;
  switch (kind) {
    case INFO_NAME: {
      if (request == nullptr) return CCE_NO_REQUEST;
      // Copied into a zeroed local, so a request that holds only these 8 bytes is not read past
      // its end and need not be aligned. Its size field must still give the full record size.
      ConduitInfoRequest header{};
      std::memcpy(&header, request, 8);  // version and size: all a caller must give
      if (header.version != kInfoRequestVersion || header.size != sizeof(ConduitInfoRequest)) {
        return CCE_BAD_REQUEST;
      }
      return MailGetConduitName(static_cast<char*>(output),
                                static_cast<uint16_t>(*size & 0xFFFF)) == kConduitNameCopied
                 ? 0
                 : CCE_NO_NAME;
    }
    case INFO_MFC_VERSION:
    case INFO_DEFAULT_TYPE: {
      if (*size != sizeof(uint32_t)) return CCE_BAD_SIZE;
      const uint32_t value = kind == INFO_MFC_VERSION ? kMailClassLibraryVersion
                                                      : static_cast<uint32_t>(SYNC_DO_NOTHING);
      // Copied as bytes, so the output may have any alignment.
      std::memcpy(output, &value, sizeof value);
      return 0;
    }
  }
  return CCE_UNKNOWN_KIND;
}

int32_t MailConfigureConduit(ConduitActionRecord* record, CConduitApp* app) {
  CResourceLibrary resources(kLanguageLibrary, OwnModuleInstance());
  MailDialogContext context;
  context.languageLibrary = resources.languageLibrary();
  // postcond.hlp in the folder of the application's help file.
  if (app != nullptr && !app->helpFilePath().empty()) {
    std::string folder = app->helpFilePath();
    const size_t cut = folder.find_last_of("/\\");
    // With "/opt/td/suite.hlp" the cut is at index 7 and the folder becomes "/opt/td/". A path
    // without a separator gives an empty folder, leaving the bare file name.
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    context.helpFile = folder + Text(context.languageLibrary, mail_text::kHelpFile);
    // Keeps the bare pointer and ignores the file name it is handed, so app must live as long as
    // this context is used.
    context.openHelp = [app](const std::string&, uint32_t helpContext) {
      app->WinHelp(helpContext);
    };
  }
  // Without a record there is no dialog, and the answer is 0 either way.
  if (record != nullptr) RunMailActionDialog(record, context);
  return 0;
}
