// The suite's common dialog library: the conduits' action dialog over the
// user-interface port. A shared library in the plug-in folder; the conduits
// link it and the manager opens it around each session.
#pragma once

#include <cstdint>

#define VDCMN21_API __attribute__((visibility("default")))

// Makes the library ready for a conduit; every conduit calls it once per load
// of its own library. Answers 0.
VDCMN21_API int32_t InitVdcmn5DLL();
// How often InitVdcmn5DLL ran while this library was loaded.
VDCMN21_API int32_t Vdcmn21InitCount();

extern "C" VDCMN21_API const char* Vdcmn21Identify();
