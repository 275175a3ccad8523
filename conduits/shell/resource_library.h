// The conduit's language library, open for the length of one entry-point
// call: its texts are loaded through the handle this scope holds.
#pragma once

#include "suite/vorncmn/vorncmn.h"

class CResourceLibrary {
 public:
  // The handle is used as it comes: null when the library did not open, and
  // texts then come from the conduit's own table.
  CResourceLibrary(const char* libraryFileName, void* ownInstance);
  ~CResourceLibrary();
  CResourceLibrary(const CResourceLibrary&) = delete;
  CResourceLibrary& operator=(const CResourceLibrary&) = delete;

  HLANG languageLibrary() const { return languageLibrary_; }
  void* ownInstance() const { return ownInstance_; }

 private:
  HLANG languageLibrary_ = nullptr;
  void* ownInstance_ = nullptr;
};

// The module (the loaded library) this code is linked into.
void* OwnModuleInstance();
