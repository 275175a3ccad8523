// dialcond.so: the network-settings conduit's exports. Each entry point that
// shows a text opens the language library DIALLANG for its call.
#include <cstring>
#include <string>

#include "conduits/netsettings/netsettings_texts.h"
#include "conduits/netsettings/service_action_dialog.h"
#include "conduits/netsettings/service_conduit_app.h"
#include "conduits/netsettings/service_install.h"
#include "conduits/shell/resource_library.h"
#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "platform/ui/ui_codes.h"
#include "suite/tdlog/tdlog.h"

namespace {

constexpr char kLanguageLibrary[] = "DIALLANG.DLL";
constexpr uint32_t kDialogNameBuffer = 80;

CServiceConduitApp theApp;

bool CopyName(const std::string& name, char* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = '\0';
  if (name.empty() || name.size() >= capacity) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

// From DIALLANG, opened for the call.
bool LoadName(char* buffer, uint32_t capacity) {
  CResourceLibrary language(kLanguageLibrary, OwnModuleInstance());
  return CopyName(NetSettingsText(language.languageLibrary(), netset_text::kName), buffer,
                  capacity);
}

// From the conduit's own texts.
bool LoadOwnName(char* buffer, uint32_t capacity) {
  return CopyName(NetSettingsText(nullptr, netset_text::kName), buffer, capacity);
}

struct ServiceAnswer {
  bool confirmed = false;
  int32_t syncType = 0;
  int32_t choiceFlag = 0;
};

ServiceAnswer AskAction(int32_t shownType) {
  char name[kDialogNameBuffer] = {};
  LoadName(name, sizeof name);
  CServiceActionDlg dialog(0);
  dialog.SetConduitName(name);
  dialog.SetChoice(shownType == SYNC_DESKTOP_OVERWRITES ? CServiceActionDlg::kInstall
                                                        : CServiceActionDlg::kDoNothing);
  dialog.SetHelpHandler([](uint32_t context) { theApp.OpenHelp(context); });
  ServiceAnswer answer;
  answer.confirmed = dialog.DoModal() == platform::ui::IDOK;
  answer.syncType =
      dialog.choice() == CServiceActionDlg::kInstall ? SYNC_DESKTOP_OVERWRITES : SYNC_DO_NOTHING;
  answer.choiceFlag = dialog.setAsDefault() ? kChoicePermanent : kChoiceNextSession;
  return answer;
}

}  // namespace

extern "C" {

int32_t OpenConduit(ConduitCallback /*callback*/, ConduitRunInfo* info) {
  if (const RunInfoFault fault = CheckRunInfo(info); fault != RunInfoFault::kNone) {
    LogWriteLine(RunInfoFaultText(fault), kLogPlain, 0);
    return kConduitUnknownError;
  }
  CResourceLibrary language(kLanguageLibrary, OwnModuleInstance());
  return RunServiceConduit(info, language.languageLibrary());
}

int32_t GetConduitName(char* buffer, uint16_t capacity) {
  return LoadName(buffer, capacity) ? kConduitNameCopied : kConduitNameFailed;
}

uint32_t GetConduitVersion(void) {
  return kConduitInterfaceVersion;
}

int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  if (output == nullptr || size == nullptr)
    return CheckConduitInfoCall(kind, request, output, size);
  CResourceLibrary language(kLanguageLibrary, OwnModuleInstance());
  return AnswerConduitInfo(kind, request, output, size, SYNC_INSTALL, &LoadOwnName);
}

int32_t ConfigureConduit(ConduitActionRecord* record) {
  if (record == nullptr) return kConfigCancelled;
  record->choiceFlag = 0;
  const ServiceAnswer answer = AskAction(record->syncType);
  if (!answer.confirmed) return kConfigCancelled;
  record->syncType = static_cast<SyncType>(answer.syncType);
  record->choiceFlag = answer.choiceFlag;
  return kConfigConfirmed;
}

int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  if (const int32_t fault = CheckCfgConduitCall(flag, request, size)) return fault;
  ConduitInfoRequest info{
      kInfoRequestVersion, sizeof(ConduitInfoRequest), request->creator, request->userId, {}};
  std::memcpy(info.userName, request->userName, sizeof info.userName);
  info.userName[sizeof info.userName - 1] = '\0';
  char name[256] = {};
  uint32_t nameSize = sizeof name;
  if (const int32_t failed = GetConduitInfo(INFO_NAME, &info, name, &nameSize)) return failed;
  const ServiceAnswer answer = AskAction(request->currentType);
  if (!answer.confirmed) return kConfigCancelled;
  request->chosenType = static_cast<SyncType>(answer.syncType);
  request->choiceFlag = answer.choiceFlag;
  return kConfigConfirmed;
}

}  // extern "C"
