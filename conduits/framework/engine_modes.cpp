#include "conduits/framework/conduit_engine.h"

// Stubs until the modes are written.
int32_t CConduitEngine::CopyHandheldToDesktop() { return -1; }
int32_t CConduitEngine::CopyDesktopToHandheld() { return -1; }
int32_t CConduitEngine::FastSync() { return -1; }
int32_t CConduitEngine::SlowSync() { return -1; }
int32_t CConduitEngine::AddCleanRecord(CBaseRecord&, CBaseTable&) { return -1; }
