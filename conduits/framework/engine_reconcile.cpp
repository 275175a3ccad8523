#include "conduits/framework/conduit_engine.h"

// Stubs until the reconciliation is written.
int32_t CConduitEngine::AddRecordToTable(CBaseRecord&, CBaseTable&) { return -1; }
int32_t CConduitEngine::WriteNewRemoteRecord(CBaseRecord&) { return -1; }
int32_t CConduitEngine::WriteChangedRemoteRecord(CBaseRecord&) { return -1; }
int32_t CConduitEngine::SendDesktopChanges(CBaseRecord&) { return -1; }
int32_t CConduitEngine::SyncRecord(CBaseRecord&, CBaseRecord&, CBaseRecord&) { return -1; }
