// taskcond.so: the to-do conduit's exports, over the shared entry points.
#include "conduits/shell/record_conduit.h"
#include "conduits/todo/todo_engine.h"
#include "manager/conduit/conduit_api.h"

namespace {

// Made at load, destroyed at unload: the library's application.
RecordConduit<CToDoEngine> theConduit({"TASKLANG.DLL", kToDoNameText, &ToDoOwnTexts(),
                                       &RegisterToDoTableClass});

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
