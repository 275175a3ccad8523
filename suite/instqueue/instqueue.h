// The suite's install queue: files that wait, per user and install kind, to
// be installed on the handheld, and the install kinds themselves. Same
// conventions as the conduit registry (suite/condreg/condreg.h): texts are
// 8-bit and NUL-terminated, a buffer is followed by a pointer to its capacity,
// failures are below 0.
//
// The files of a user and kind wait in the kind's folder inside the user's
// folder (the core directory, the account's folder from users.dat, the
// kind's directory), where the kind's conduit finds them as its local folder
// and deletes what it installed. A queued file is a regular file directly in
// that folder whose name does not begin with '.'; links are never followed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum InstQueueResult : int32_t {
  INSTQUEUE_OK = 0,
  INSTQUEUE_BAD_ARGUMENT = -1,  // a null pointer, a size below 1, an unknown kind or code
  INSTQUEUE_NOT_FOUND = -2,     // no such file or entry
  INSTQUEUE_STORE_FAILED = -3,  // the settings store could not be written
  INSTQUEUE_NO_USER = -4,       // no account of that name in users.dat
  INSTQUEUE_REFUSED = -5,       // a name or folder that would lead out of the kind's folder
  INSTQUEUE_FAILED = -6,        // the file system refused; errno tells why
  INSTQUEUE_BUFFER_TOO_SMALL = -1010,
};

// The kinds, by the index that ReadInstallKindRecord takes.
enum InstQueueKind : int32_t {
  INSTQUEUE_KIND_APPLICATIONS = 0,       // applications and databases
  INSTQUEUE_KIND_SERVICE_TEMPLATES = 1,  // network service templates
};

#pragma pack(push, 1)
struct InstallKindRecord {
  char directory[64];  // the kind's folder inside each user's folder
  char filter[256];    // for the install dialog: description|pattern|...
  int32_t code;        // the kind's code, which the other operations take
  char library[256];   // file name of the conduit that installs this kind
  uint32_t creator;    // that conduit's creator
  char unused[256];
};
#pragma pack(pop)
static_assert(sizeof(InstallKindRecord) == 840);
static_assert(offsetof(InstallKindRecord, filter) == 64);
static_assert(offsetof(InstallKindRecord, code) == 320);
static_assert(offsetof(InstallKindRecord, library) == 324);
static_assert(offsetof(InstallKindRecord, creator) == 580);
static_assert(offsetof(InstallKindRecord, unused) == 584);

int32_t CountInstallKinds();
// The index-th kind (index as InstQueueKind). A record is filled whole, unused
// bytes zero; *size must be at least 840 (else INSTQUEUE_BUFFER_TOO_SMALL with
// 840 written back and the record untouched). 840 on success.
int32_t GetInstallKindRecord(int32_t index, InstallKindRecord* record, int32_t* size);
int32_t ReadInstallKindRecord(int32_t kind, InstallKindRecord* record, int32_t* size);
// The kind's name; the bytes used (NUL included) on success.
int32_t GetInstallKindName(int32_t index, char* buffer, int32_t* size);

// The number of files that wait for the user and the kind of that code: 0
// when none (or no folder yet).
int32_t CountPendingInstalls(const char* userName, int32_t kindCode);
// Told by a kind's conduit after a run without error. The conduit has taken
// away what it installed; what is still there waits for the next session.
int32_t CompleteInstalls(const char* userName, int32_t kindCode);

// Puts a copy of the file at sourcePath into the queue, under name, or under
// the source's own file name when name is null or empty; a waiting file of
// that name is replaced. The copy appears whole or not at all. The account's
// and the kind's folders are made when missing. A name that is empty, begins
// with '.', holds '/', '\\' or a control character, or is longer than 200 bytes is
// refused (INSTQUEUE_REFUSED); so is a folder on the way that is a link.
int32_t QueueInstallFile(const char* userName, int32_t kindCode, const char* sourcePath,
                         const char* name);
// The index-th waiting file's name, in byte order of the names;
// INSTQUEUE_NOT_FOUND past the end. OK on success.
int32_t GetPendingInstallName(const char* userName, int32_t kindCode, int32_t index, char* buffer,
                              int32_t* size);
// Takes a waiting file out of the queue. A name that is no queued file (a
// link, a folder) is refused, never followed.
int32_t RemovePendingInstall(const char* userName, int32_t kindCode, const char* name);
// The folder where the user's files of that kind wait, whether or not it exists.
int32_t GetPendingInstallFolder(const char* userName, int32_t kindCode, char* buffer,
                                int32_t* size);

// Follows the manager's d or r switch (after ConduitRegistryOnSwitch): the
// queue takes over the registry's switch flag, so that both answer for the
// same installation state.
int32_t InstallQueueOnSwitch();
}
