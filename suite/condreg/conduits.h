// The conduits the suite has registered, its backup conduit and its help
// file, under the calling convention of condreg.h (results are its
// CondRegResult codes).
//
// A conduit is known by its creator text: four characters from ' ' to '~'
// ("memo"), upper and lower case told apart. The enumeration runs in priority
// order (the lowest number first), entries of equal priority in the order they
// were first registered. CountRegisteredConduits reads the store afresh and
// fixes the enumeration that GetRegisteredCreatorByIndex walks, so a
// registration by another program in between does not shift the indexes.
// Another program's registration is seen whole or not at all.
#pragma once

#include <cstdint>

extern "C" {

enum CondRegConduitKind : int32_t {
  CONDREG_KIND_APPLICATION = 0,  // loaded into the sync list first
  CONDREG_KIND_SYSTEM = 1,       // then these
};

// What one registration stores. Texts are NUL-terminated, shorter than 512
// bytes; a null or empty optional text stores none.
struct CondRegConduit {
  const char* creator;         // four characters, see above
  int32_t kind;                // CondRegConduitKind
  int32_t priority;            // 0 to 65535 (the manager runs only 0 to 4)
  const char* fileName;        // the library, a plain file name: no '/' or '\\'
  const char* extraName;       // optional: the conduit's further name
  const char* title;           // optional: its display name
  const char* directory;       // optional: its folder in each user's folder, one plain name
  const char* settingsKey;     // optional: key of its settings under the current user
  const char* localFile;       // optional: its desktop file
  const char* remoteDatabase;  // optional: its handheld database
};

// Stores the conduit, replacing every value of an earlier registration of the
// same creator (which keeps its place among equal priorities).
// CONDREG_BAD_ARGUMENT for a value outside the rules above.
int32_t RegisterConduit(const CondRegConduit* conduit);
// CONDREG_NOT_FOUND when no such conduit is registered.
int32_t UnregisterConduit(const char* creator);

int32_t CountRegisteredConduits();
// The creator text of the index-th conduit; CONDREG_NOT_FOUND past the end.
int32_t GetRegisteredCreatorByIndex(int32_t index, char* buffer, int32_t* size);

// The queries below give CONDREG_NOT_FOUND (and an empty text) for a creator
// that is not registered, and for an optional text that was stored as none.
int32_t GetConduitKind(const char* creator);  // the kind, or below 0
int32_t GetConduitExtraName(const char* creator, char* buffer, int32_t* size);
int32_t GetConduitFileName(const char* creator, char* buffer, int32_t* size);
int32_t GetConduitDirectory(const char* creator, char* buffer, int32_t* size);
// The creator as a number, its first character in the top byte.
int32_t GetConduitCreatorNumber(const char* creator, uint32_t* number);
int32_t GetConduitTitle(const char* creator, char* buffer, int32_t* size);
int32_t GetConduitPriority(const char* creator, int32_t* priority);
int32_t GetConduitSettingsKey(const char* creator, char* buffer, int32_t* size);
int32_t GetConduitLocalFile(const char* creator, char* buffer, int32_t* size);
int32_t GetConduitRemoteDatabase(const char* creator, char* buffer, int32_t* size);

// The backup conduit's library file name (a plain file name shorter than 261
// bytes); CONDREG_NOT_FOUND and an empty text when there is none. A null or
// empty name removes it.
int32_t GetBackupConduitFile(char* buffer, int32_t* size);
int32_t SetBackupConduitFile(const char* fileName);

// The suite's help file, an absolute path; CONDREG_NOT_FOUND when none is
// set. A null or empty path removes it; a relative one is refused.
int32_t GetHelpBasePath(char* buffer, int32_t* size);
int32_t SetHelpBasePath(const char* path);
}
