// dialcond.so: the network-settings conduit's exports. Each entry point that
// shows a text opens the language library DIALLANG for its call.
#include <cstring>
#include <string>

#include "conduits/netsettings/netsettings_texts.h"
#include "conduits/netsettings/service_action_dialog.h"
#include "conduits/netsettings/service_conduit_app.h"
#include "conduits/netsettings/service_install.h"
#include "conduits/shell/conduit_entry.h"
#include "conduits/shell/resource_library.h"
#include "manager/conduit/conduit_api.h"
#include "manager/conduit/conduit_checks.h"
#include "platform/ui/ui_codes.h"
#include "suite/tdlog/tdlog.h"

namespace {

constexpr char kLanguageLibrary[] = "DIALLANG.DLL";
constexpr uint32_t kDialogNameBuffer = 80;

CServiceConduitApp theApp;

// From DIALLANG, opened for the call.
bool LoadName(char* buffer, uint32_t capacity) {
  CResourceLibrary language(kLanguageLibrary, OwnModuleInstance());
  return CopyConduitName(NetSettingsText(language.languageLibrary(), netset_text::kName), buffer,
                         capacity);
}

// From the conduit's own texts.
bool LoadOwnName(char* buffer, uint32_t capacity) {
  return CopyConduitName(NetSettingsText(nullptr, netset_text::kName), buffer, capacity);
}

ConfigAnswer AskAction(int32_t shownType) {
  char name[kDialogNameBuffer] = {};
  LoadName(name, sizeof name);
  CServiceActionDlg dialog(0);
  dialog.SetConduitName(name);
  dialog.SetChoice(shownType == SYNC_DESKTOP_OVERWRITES ? CServiceActionDlg::kInstall
                                                        : CServiceActionDlg::kDoNothing);
  dialog.SetHelpHandler([](uint32_t context) { theApp.OpenHelp(context); });
  ConfigAnswer answer;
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
  return ConfigureThrough(record, &AskAction);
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
  return CfgThrough(*request, &AskAction);
}

}  // extern "C"
