#include "conduits/framework/conduit_engine.h"

// Stubs until the category reconciliation is written.
void CategoryRemap::Add(int32_t, int32_t) {}
int32_t CConduitEngine::SyncCategories() { return -1; }
int32_t CConduitEngine::ReadHandheldCategories() { return -1; }
int32_t CConduitEngine::CopyCategoriesToDesktop(CCategoryMgr&) { return 0; }
int32_t CConduitEngine::WriteCategoriesToHandheld(CCategoryMgr&) { return -1; }
void CConduitEngine::MarkAllNamesChanged(CCategoryMgr&) {}
void CConduitEngine::ApplyCategoryRemap(const CategoryRemap&) {}
