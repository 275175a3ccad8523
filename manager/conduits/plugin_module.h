// Opening a plug-in library: by its plain file name, from the installation's
// plug-in folder only, so that no search path or working folder decides which
// code runs in the manager.
#pragma once

#include <string>

namespace conduits {

// The handle, or null when the name is empty, holds '/' or the library does
// not load (why goes to error).
void* OpenPlugin(const std::string& fileName, std::string* error = nullptr);
void ClosePlugin(void* handle);
void* PluginSymbol(void* handle, const char* name);

}  // namespace conduits
