// The 16-bit simple-MAPI thunk: command codes and the buffer of each, as the
// mail conduit passes them through the procedure that Kernel32.so's
// UTRegister hands out. Cells holding addresses are native pointers, the
// others 32-bit, packed. Results are the simple-MAPI codes of mapi_records.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "suite/mapi32/mapi_records.h"

namespace thunk {

enum Command : uint32_t {
  kLogon = 0,
  kLogoff = 1,
  kSend = 2,
  kFindNext = 3,
  kDelete = 4,
  kRead = 5,
  kResolve = 6,
  kFree = 7,
  kInit = 8,
  kTerm = 9,
};

#pragma pack(push, 1)
struct LogonCells {
  const char* account;
  const char* password;
};
struct SendCells {
  MapiMessage** message;  // a cell holding the address of the message
};
struct FindNextCells {
  const char* seed;  // empty: the first message
  char* found;       // 512 characters
  uint32_t flags;    // 0x4000
};
struct DeleteCells {
  const char* id;
};
struct ReadCells {
  const char* id;
  MapiMessage** message;
  uint32_t flags;  // 0x40 envelope only, 0x80 peek
};
struct ResolveCells {
  const char* name;
  MapiRecipDesc** recip;
};
struct FreeCells {
  void** pointer;  // the read message's or the resolved recipient's
  uint32_t kind;   // 0 read message, 1 resolved recipient
};
struct InitCells {
  uint32_t one;
};
#pragma pack(pop)

static_assert(sizeof(LogonCells) == 16 && sizeof(SendCells) == 8);
static_assert(sizeof(FindNextCells) == 20 && offsetof(FindNextCells, flags) == 16);
static_assert(sizeof(ReadCells) == 20 && offsetof(ReadCells, flags) == 16);
static_assert(sizeof(ResolveCells) == 16 && sizeof(FreeCells) == 12 && sizeof(InitCells) == 4);

// The procedure the registration gives the 32-bit side: buffer, command and
// the list of cells holding addresses (ending with a null entry).
using ThunkProc = uint32_t (*)(void* buffer, uint32_t command, void** translationList);
// The 16-bit library's entry points, looked up by the names given to UTRegister.
using InitProc = uint32_t (*)(void* callback, void* buffer);  // nonzero: ready
using UserProc = uint32_t (*)(void* buffer, uint32_t command);
// Kernel32.so's registration shim.
using RegisterFn = int32_t (*)(void* module, const char* library, const char* initName,
                               const char* procName, ThunkProc* thunk, void* callback,
                               void* buffer);
using UnRegisterFn = void (*)(void* module);

}  // namespace thunk
