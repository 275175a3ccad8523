#include "conduits/framework/conduit_engine.h"

// Stubs until the log lines are written.
void CConduitEngine::LogSectionHeader() {}
void CConduitEngine::LogDoNothing() {}
void CConduitEngine::LogCopyToHandheldFailed(CBaseRecord&) {}
void CConduitEngine::LogPurgeFailed() {}
void CConduitEngine::LogDeleteFailed(CBaseRecord&) {}
void CConduitEngine::LogModifyFailed(CBaseRecord&) {}
void CConduitEngine::LogCopyToDesktopFailed(CBaseRecord&) {}
void CConduitEngine::LogCategoryMoveFailed(const std::string&) {}
void CConduitEngine::LogReadFailed() {}
void CConduitEngine::LogSortWarning() {}
void CConduitEngine::LogArchiveFailed() {}
void CConduitEngine::LogSaveFailed() {}
void CConduitEngine::LogCategoryLimit(const std::string&) {}
void CConduitEngine::LogCategoryDeleted(bool, const std::string&) {}
void CConduitEngine::LogBothChanged(CBaseRecord&) {}
void CConduitEngine::LogBothChangedArchive(CBaseRecord&) {}
void CConduitEngine::LogChangedAndDeleted(CBaseRecord&) {}
void CConduitEngine::LogHandheldRecordsNotCopied(int32_t, int32_t) {}
void CConduitEngine::LogDesktopRecordsNotCopied(int32_t, int32_t) {}
void CConduitEngine::LogRestore(int32_t, int32_t) {}
void CConduitEngine::LogTextCut(CBaseRecord&) {}
