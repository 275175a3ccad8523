#include "conduits/framework/conduit_engine.h"

// Stubs until the archive files are written.
int32_t CConduitEngine::WriteArchives() { return 0; }
std::string CConduitEngine::ArchivePath(int32_t) { return {}; }
