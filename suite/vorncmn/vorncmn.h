// The suite's common library: opens and closes language resource libraries
// (string tables by number) by library name, with a reference count per name.
// A language library NAME is the file NAME.so in the plug-in folder
// (platform::PluginDir()); a Windows name "NAME.DLL" means the same file. It
// exports LanguageStringTable (lang_table.h).
#pragma once

#include <cstdint>
#include <string>

extern "C" {

typedef struct LanguageLibrary* HLANG;  // opaque; null = none

// Opens (or counts one more use of) the library. ownInstance is the caller's
// module, kept for symmetry; out receives 0 on success or an error number:
// EINVAL for a name that is not a plain file name (empty, holding '/', '\\' or
// ".."), ENOENT when the file is missing, ENOEXEC when it does not load or has
// no string table. Null on failure.
HLANG OpenLanguageLibrary(const char* name, void* ownInstance, int* out);
// Counts one use less; returns 1 when this call freed the library, else 0
// (also for null or a handle that is not open).
int CloseLanguageLibrary(HLANG lib, void* ownInstance);

// Copies string id into buffer (at most size - 1 characters and a NUL).
// Returns the length copied, 0 when the id is not in the table (the buffer
// then holds an empty text) or the handle is not open.
int LoadLanguageString(HLANG lib, uint32_t id, char* buffer, int size);
}

namespace vorncmn {
// The string, or empty when the library or the id is missing.
std::string LoadString(HLANG lib, uint32_t id);
}  // namespace vorncmn
