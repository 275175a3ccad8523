// The suite's conduit registry: what it knows of the installation (the core
// directory, the serial port names, this PC's identifier, the conduits) for
// every program of the suite, kept in the current user's settings store.
//
// Calling convention of every operation: texts are 8-bit and NUL-terminated;
// a buffer is followed by a pointer to its capacity in bytes. A text that
// does not fit gives CONDREG_BUFFER_TOO_SMALL, an empty buffer and the size
// needed (NUL included) written back; on success the size written back is
// the bytes used (NUL included). Failures are below 0.
#pragma once

#include <cstdint>

#include "suite/condreg/conduits.h"

extern "C" {

enum CondRegResult : int32_t {
  CONDREG_OK = 0,
  CONDREG_BAD_ARGUMENT = -1,  // a null pointer, a size below 1, an unknown kind
  CONDREG_NOT_FOUND = -2,     // nothing stored
  CONDREG_STORE_FAILED = -3,  // the settings store could not be written
  CONDREG_BUFFER_TOO_SMALL = -1010,
};

enum CondRegPortKind : int32_t {
  CONDREG_PORT_DIRECT = 0,  // the cradle's serial port
  CONDREG_PORT_MODEM = 1,
};

// The interface version of this registry: 2. Test seam: the environment
// variable TANDRY_TEST_CONDREG_VERSION, a decimal number from 0 to 65535,
// replaces the answer (so start-up can be shown an outdated registry).
uint16_t ConduitRegistryVersion();

// The folder of users.dat and of the users' folders: the stored one when it
// is absolute, else the data folder (platform::DataDir(), made 0700 when
// missing). Written without a closing '/'.
int32_t GetCoreDirectory(char* buffer, int32_t* size);

// Port names ("COM1", or a device path) of each kind; CONDREG_NOT_FOUND when
// none is stored. The names are the ones the serial transport opens.
int32_t GetPortName(int32_t kind, char* buffer, int32_t* size);
// Empty names and names of 256 bytes or more are refused (CONDREG_BAD_ARGUMENT).
int32_t SetPortName(int32_t kind, const char* name);

// This PC's identifier, which the handheld keeps as its last-sync PC.
// kNoPcIdentifier (-1) means none: Get gives it with CONDREG_NOT_FOUND when
// nothing is stored, and Set with it forgets the stored one. 0 is refused
// (CONDREG_BAD_ARGUMENT): on the handheld it means "no last-sync PC".
inline constexpr uint32_t CONDREG_NO_PC_IDENTIFIER = 0xFFFFFFFF;
int32_t GetPcIdentifier(uint32_t* id);
int32_t SetPcIdentifier(uint32_t id);

// Given by the manager's command line: 1 for its d switch, 0 for r. The
// registry keeps the last flag given (any nonzero flag is kept as 1).
int32_t ConduitRegistryOnSwitch(int32_t flag);
}
