// costcond.so: the expense conduit's exports, over the shared entry points.
#include "conduits/expense/expense_action_dialog.h"
#include "conduits/expense/expense_engine.h"
#include "conduits/expense/expense_text_ids.h"
#include "conduits/shell/record_conduit.h"
#include "manager/conduit/conduit_api.h"

namespace {

// Made at load, destroyed at unload: the library's application. The expense
// table's class is rowtab21's own.
RecordConduit<CExpenseEngine, CExpenseActionDlg> theConduit({"COSTLANG.DLL", expense_text::kName,
                                                             &ExpenseOwnTexts()});

}  // namespace

extern "C" {

int32_t OpenConduit(ConduitCallback callback, ConduitRunInfo* info) {
  return theConduit.OpenConduit(callback, info);
}

int32_t GetConduitName(char* buffer, uint16_t capacity) {
  return theConduit.GetConduitName(buffer, capacity);
}

uint32_t GetConduitVersion(void) {
  return theConduit.GetConduitVersion();
}

int32_t GetConduitInfo(ConduitInfoKind kind, const void* request, void* output, uint32_t* size) {
  return theConduit.GetConduitInfo(kind, request, output, size);
}

int32_t ConfigureConduit(ConduitActionRecord* record) {
  return theConduit.ConfigureConduit(record);
}

int32_t CfgConduit(uint32_t flag, ConduitConfigRequest* request, uint32_t* size) {
  return theConduit.CfgConduit(flag, request, size);
}

}  // extern "C"
