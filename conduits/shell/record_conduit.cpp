/*
 * Answers the manager's calls on a conduit: running a sync, giving its name and information, and
 * configuring its action. The calls that need texts hold the language library open until they
 * return, and the name comes from the spec's own table when the handle is null. Both ways of
 * configuring fetch the name, then show the dialog through the virtual RunActionDialog, with sync
 * types turned into dialog actions and back.
 */
#include "conduits/shell/record_conduit.h"

#include <cstring>

#include "conduits/shell/conduit_entry.h"
#include "conduits/shell/resource_library.h"
#include "manager/conduit/conduit_checks.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vdcmn21/action_dialog.h"

namespace {

ConduitStartup WithClasses(ConduitStartup startup, const RecordConduitSpec& spec) {
  if (startup.registerClasses == nullptr) startup.registerClasses = spec.registerClasses;
  return startup;
}

// A range test, so it depends on the record sync types being numbered together, from SYNC_FAST up
// to SYNC_DESKTOP_OVERWRITES.
bool IsRecordSync(int32_t type) {
  return type >= SYNC_FAST && type <= SYNC_DESKTOP_OVERWRITES;
}

// GetConduitInfo's name loader takes no context: the call in progress on
// this thread gives it.
struct NameCall {
  const CRecordConduit* conduit;
  HLANG languageLibrary;
  // LoadName is private, so GetConduitInfo, a member, supplies the function that calls it.
  bool (*load)(const CRecordConduit*, HLANG, char*, uint32_t);
};
// Points at a NameCall on GetConduitInfo's stack, one pointer per thread so that calls on
// different threads do not mix their contexts.
thread_local const NameCall* currentNameCall = nullptr;

bool LoadCurrentName(char* buffer, uint32_t capacity) {
  const NameCall* call = currentNameCall;
  return call && call->load(call->conduit, call->languageLibrary, buffer, capacity);
}

}  // namespace

// app_ runs the library's start-up while it is being built, so the spec's class registration must
// be merged in before that, not in the constructor's body.
CRecordConduit::CRecordConduit(const RecordConduitSpec& spec, const ConduitStartup& startup)
    : spec_(spec), app_(WithClasses(startup, spec)) {}

CRecordConduit::~CRecordConduit() = default;

bool CRecordConduit::LoadName(HLANG languageLibrary, char* buffer, uint32_t capacity) const {
  std::string name;
  if (languageLibrary != nullptr) {
    name = vorncmn::LoadString(languageLibrary, spec_.nameText);
  } else if (spec_.ownTexts != nullptr) {
    // When the table has no such text the name stays empty, and CopyConduitName refuses it.
    if (const char* own = spec_.ownTexts->Find(spec_.nameText)) name = own;
  }
  return CopyConduitName(name, buffer, capacity);
}

int32_t CRecordConduit::OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  // Declared before the engine, so the library stays open until the engine, which was given the
  // handle, is gone.
  CResourceLibrary resources(spec_.languageLibrary, OwnModuleInstance());
  if (callback == nullptr) return kConduitUnknownError;
  // Must pass before info is dereferenced below; a null record is one of the faults.
  if (const RunInfoFault fault = CheckRunInfo(info); fault != RunInfoFault::kNone) {
    LogWriteLine(RunInfoFaultText(fault), kLogPlain, 0);
    return kConduitUnknownError;
  }
  // The engine works on the first remote database; a record run without
  // one has nothing to open.
  if (IsRecordSync(info->syncType) && (info->count < 1 || info->remoteNames[0] == nullptr)) {
    LogWriteLine("Run record: no remote database name", kLogPlain, 0);
    return kConduitUnknownError;
  }
  std::unique_ptr<CConduitEngine> engine =
      CreateEngine(callback, info, resources.languageLibrary());
  if (!engine) return kConduitUnknownError;
  const int32_t result = engine->Run();
  engine.reset();
  return result;
}

int32_t CRecordConduit::GetConduitName(char* buffer, uint16_t capacity) {
  CResourceLibrary resources(spec_.languageLibrary, OwnModuleInstance());
  return LoadName(resources.languageLibrary(), buffer, capacity) ? kConduitNameCopied
                                                                 : kConduitNameFailed;
}

int32_t CRecordConduit::GetConduitInfo(ConduitInfoKind kind, const void* request, void* output,
                                       uint32_t* size) {
  // Checked before the language library is opened.
  if (output == nullptr) return CCE_NO_OUTPUT;
  if (size == nullptr) return CCE_NO_SIZE;
  CResourceLibrary resources(spec_.languageLibrary, OwnModuleInstance());
  const NameCall call{this, resources.languageLibrary(),
                      [](const CRecordConduit* self, HLANG lib, char* buffer, uint32_t capacity) {
                        return self->LoadName(lib, buffer, capacity);
                      }};
  // Put back after the call, so that a nested call on this thread leaves the outer one its
  // context.
  const NameCall* outer = currentNameCall;
  currentNameCall = &call;
  const int32_t result =
      AnswerConduitInfo(kind, request, output, size, SYNC_FAST, &LoadCurrentName);
  currentNameCall = outer;
  return result;
}

ConfigAnswer CRecordConduit::AskAction(const std::string& conduitName, int32_t shownType) {
  // Several sync types share one action, so OK without a change can return another type: SYNC_SLOW
  // is shown as Synchronize and comes back as SYNC_FAST.
  const ActionAnswer answer = RunActionDialog(conduitName, SyncTypeToDialogAction(shownType));
  return {answer.confirmed, ActionToSyncType(answer.choice),
          answer.setAsDefault ? kChoicePermanent : kChoiceNextSession};
}

int32_t CRecordConduit::ConfigureConduit(ConduitActionRecord* record) {
  return ConfigureThrough(record, [this](int32_t shownType) {
    char name[kConfigureNameBuffer] = {};
    // A failure is not passed on: the buffer is then empty and the dialog is shown without a name,
    // whereas CfgConduit returns the failure.
    GetConduitName(name, sizeof name);
    return AskAction(name, shownType);
  });
}

int32_t CRecordConduit::CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  if (const int32_t fault = CheckCfgConduitCall(flag, request, size)) return fault;
  // GetConduitInfo checks this request as it would the manager's own, so version and size have to
  // be filled in.
  ConduitInfoRequest info{};
  info.version = kInfoRequestVersion;
  info.size = sizeof info;
  info.creator = request->creator;
  info.userId = request->userId;
  // The length is the destination's, so the caller's userName must be at least as long.
  std::memcpy(info.userName, request->userName, sizeof info.userName);
  char name[kCfgNameBuffer] = {};
  uint32_t capacity = sizeof name;
  if (const int32_t failed = GetConduitInfo(INFO_NAME, &info, name, &capacity)) return failed;
  return CfgThrough(*request,
                    [this, &name](int32_t shownType) { return AskAction(name, shownType); });
}

ActionAnswer CRecordConduit::RunActionDialog(const std::string& conduitName, int32_t choice) {
  CTandryActionDlg dialog(0);
  return AskThrough(dialog, conduitName, choice);
}

ActionAnswer CRecordConduit::AskThrough(CTandryActionDlg& dialog, const std::string& conduitName,
                                        int32_t choice) {
  dialog.SetConduitName(conduitName);
  dialog.SetChoice(choice);
  dialog.SetHelpHandler([this](uint32_t context) { app_.WinHelp(context); });
  ActionAnswer answer;
  // The choice and the default mark are read whichever button closed the dialog; callers go by
  // confirmed.
  answer.confirmed = dialog.DoModal() == platform::ui::IDOK;
  answer.choice = dialog.choice();
  answer.setAsDefault = dialog.setAsDefault();
  return answer;
}
