// setupcond.so: the install conduit's exports. Its language library is open
// for as long as the plug-in is loaded.
#include <memory>
#include <new>
#include <string>

#include "conduits/install/install_engine.h"
#include "conduits/shell/conduit_entry.h"
#include "conduits/shell/resource_library.h"
#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "platform/ui/ui_codes.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vdcmn21/install_dialog.h"
#include "suite/vorncmn/vorncmn.h"

namespace {

constexpr int32_t kConfigureAsInstall = SYNC_DESKTOP_OVERWRITES;  // 3
constexpr int32_t kConfigureAsNothing = SYNC_DO_NOTHING;          // 6

// SETUPLANG, opened when the plug-in is loaded and closed when it is freed.
class LanguageLibrary {
 public:
  LanguageLibrary() : own_(OwnModuleInstance()) {
    int ignored = 0;
    handle_ = OpenLanguageLibrary("SETUPLANG.DLL", own_, &ignored);
  }
  ~LanguageLibrary() {
    // Once freed, texts come from the plug-in's own table.
    if (CloseLanguageLibrary(handle_, own_) == 1) handle_ = nullptr;
  }
  LanguageLibrary(const LanguageLibrary&) = delete;
  LanguageLibrary& operator=(const LanguageLibrary&) = delete;

  HLANG handle() const { return handle_; }

 private:
  void* own_;
  HLANG handle_ = nullptr;
};

LanguageLibrary theLanguageLibrary;

// "Install" into buffer when it fits with its NUL; the buffer emptied otherwise.
bool LoadName(char* buffer, uint32_t capacity) {
  std::string name;
  if (HLANG lib = theLanguageLibrary.handle()) {
    name = vorncmn::LoadString(lib, kInstallNameText);
  } else if (const char* own = InstallOwnTexts().Find(kInstallNameText)) {
    name = own;
  }
  return CopyConduitName(name, buffer, capacity);
}

ConfigAnswer AskInstall(int32_t shownType) {
  CTandryInstallDlg dialog(0);
  dialog.SetChoice(shownType == kConfigureAsInstall ? CTandryInstallDlg::kInstall
                                                    : CTandryInstallDlg::kDoNothing);
  ConfigAnswer answer;
  answer.confirmed = dialog.DoModal() == platform::ui::IDOK;
  answer.syncType = dialog.choice() != 0 ? kConfigureAsNothing : kConfigureAsInstall;
  answer.choiceFlag = dialog.setAsDefault() ? kChoicePermanent : kChoiceNextSession;
  return answer;
}

}  // namespace

extern "C" {

int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  if (callback == nullptr) return kConduitUnknownError;
  if (const RunInfoFault fault = CheckRunInfo(info); fault != RunInfoFault::kNone) {
    LogWriteLine(RunInfoFaultText(fault), kLogPlain, 0);
    return kConduitUnknownError;
  }
  std::unique_ptr<CInstallEngine> engine(
      new (std::nothrow) CInstallEngine(callback, info, theLanguageLibrary.handle()));
  if (!engine) return kConduitUnknownError;
  const int32_t result = engine->Run();
  engine.reset();
  return result;
}

int32_t GetConduitName(char* buffer, uint16_t capacity) {
  return LoadName(buffer, capacity) ? kConduitNameCopied : kConduitNameFailed;
}

uint32_t GetConduitVersion(void) {
  return kConduitInterfaceVersion;
}

int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  return AnswerConduitInfo(kind, request, output, size, SYNC_INSTALL, &LoadName);
}

int32_t ConfigureConduit(ConduitActionRecord* record) {
  return ConfigureThrough(record, &AskInstall);
}

int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  if (const int32_t fault = CheckCfgConduitCall(flag, request, size)) return fault;
  return CfgThrough(*request, &AskInstall);
}

}  // extern "C"

// Under its C++ name, as the manager's class-library check looks it up.
uint32_t GetMFCVersion() {
  return kClassLibraryVersion;
}
