// What every conduit's entry points do alike around its own dialog and
// texts: the display name handed out, and the dialog's answer written back
// to the manager's record.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "manager/conduit/conduit_api.h"

// The name into buffer when it fits with its NUL; false, and the buffer
// emptied when there is room, otherwise. A name is never cut.
bool CopyConduitName(std::string_view name, char* buffer, uint32_t capacity);

// What a configuration dialog answered, in the manager's terms.
struct ConfigAnswer {
  bool confirmed = false;
  int32_t syncType = 0;    // a SyncType
  int32_t choiceFlag = 0;  // kChoicePermanent or kChoiceNextSession
};

// Shows the dialog for the sync type the manager has now.
using ConfigAsker = std::function<ConfigAnswer(int32_t shownType)>;

// ConfigureConduit: the flag is cleared before the dialog; the record takes
// the answer only after OK.
int32_t ConfigureThrough(ConduitActionRecord* record, const ConfigAsker& ask);
// CfgConduit once its arguments have passed their checks.
int32_t CfgThrough(ConduitConfigRequest& request, const ConfigAsker& ask);
