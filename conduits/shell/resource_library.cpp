/*
 * Ties a language library's handle to a scope, and finds the loaded module this code sits in.
 */
#include "conduits/shell/resource_library.h"

#include <dlfcn.h>

CResourceLibrary::CResourceLibrary(const char* libraryFileName, void* ownInstance)
    : ownInstance_(ownInstance) {
  int ignored = 0;
  languageLibrary_ = OpenLanguageLibrary(libraryFileName, ownInstance, &ignored);
}

CResourceLibrary::~CResourceLibrary() {
  CloseLanguageLibrary(languageLibrary_, ownInstance_);
}

void* OwnModuleInstance() {
  Dl_info info{};
  // dladdr answers 0 when no loaded module holds the address.
  if (dladdr(reinterpret_cast<void*>(&OwnModuleInstance), &info) == 0) return nullptr;
  return info.dli_fbase;
}
