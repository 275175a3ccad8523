// Changing a conduit's action through its own dialog.
#include "manager/conduit/run_info_template.h"
#include "manager/conduit/text_field.h"
#include "manager/conduits/conduit_dll.h"
#include "platform/msgloop/message_loop.h"

int32_t CConduitDLL::ConfigureEntry(CUser* account, ConduitActionRecord* record, int32_t* result) {
  if (record == nullptr) return 1;
  // mfcVersion_ is the kept answer and is not asked for here: until QueryMfcVersion has run with
  // the library loaded it is -1, and the call takes the direct path.
  if (mfcVersion_ == kOlderInterface) return ConfigureVia41(record, result);
  if (!LoadModule()) return 1;
  int32_t answer = kConfigCancelled;
  int32_t outcome = 1;
  if (auto* cfg = Symbol<CfgConduitFn>(kCfgConduitExport)) {
    int32_t defaultAction = 0;
    SyncTypeToAction(defaultAction);
    // The conduit's default stands in for a permanent preference, and the permanent one for a
    // temporary; without an account, both types in the request come from the default.
    int32_t permanent = defaultAction;
    int32_t current = 0;
    if (account != nullptr) account->FindPermanentPreference(creator(), permanent);
    current = permanent;
    if (account != nullptr) account->FindTemporaryPreference(creator(), current);

    ConduitConfigRequest request{};
    request.version = kConfigRequestVersion;
    request.size = sizeof request;
    request.creator = creator();
    if (account != nullptr) {
      request.userId = account->GetId();
      SetTextField(request.userName, account->GetName());
    }
    SetTextField(request.userFolder, TextFieldView(record->userFolder));
    request.permanentType = ActionToSyncType(permanent);
    request.currentType = ActionToSyncType(current);
    request.chosenType = request.currentType;
    request.choiceFlag = kChoiceNextSession;
    uint32_t size = sizeof request;
    {
      // Registrations made by the dialog belong to the library's owner, so UnloadModule can remove
      // them.
      platform::OwnerScope scope(static_cast<platform::RegistrationOwner>(loopOwner_));
      answer = cfg(0, &request, &size);
    }
    // The record changes after a confirmation; a cancelled dialog leaves its type and flag as they
    // were.
    if (answer == kConfigConfirmed) {
      record->syncType = request.chosenType;
      record->choiceFlag = request.choiceFlag;
      outcome = 0;
    }
  } else {
    answer = RunConfigureConduit(record);
    outcome = answer;
  }
  if (result) *result = answer;
  UnloadModule();
  return outcome;
}
