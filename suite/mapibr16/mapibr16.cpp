// mapibr16.so: the 16-bit simple-MAPI side of the thunk, one session for the
// process, answering the commands of thunk_commands.h over the provider.
#include <cstdint>

#include "suite/mapi32/mapi_core.h"
#include "suite/mapibr16/thunk_commands.h"

// extern "C" keeps the names unmangled, so that dlsym finds them by the plain text given to
// UTRegister.
#define MAPIBR16_API extern "C" __attribute__((visibility("default")))

namespace {

// Set by the init command and cleared by the term command; in between, gSession is 0 whenever
// nobody is logged on.
bool gReady = false;
uint32_t gSession = 0;

// Forgets the session whatever Logoff answers, so a failed logoff is reported once and not tried
// again.
uint32_t LogoffIfOn() {
  if (!gSession) return mapi::kSuccess;
  uint32_t result = mapi::Logoff(gSession);
  gSession = 0;
  return result;
}

// A plain cast with no check of its own; Run tests for a null buffer before any cell is read.
template <typename Cells>
const Cells* CellsOf(void* buffer) {
  return static_cast<const Cells*>(buffer);
}

uint32_t Run(void* buffer, uint32_t command) {
  using namespace thunk;
  if (command == kInit) {
    auto* c = CellsOf<InitCells>(buffer);
    if (!c || c->one != 1) return mapi::kFailure;
    gReady = true;
    return mapi::kSuccess;
  }
  if (command == kTerm) {
    // The result is dropped: ending succeeds even if the logoff does not, or if nothing was
    // started.
    LogoffIfOn();
    gReady = false;
    return mapi::kSuccess;
  }
  if (command > kTerm) return mapi::kNotSupported;
  if (!gReady) return mapi::kFailure;
  // Answered ahead of the buffer test because a logoff has no cells.
  if (command == kLogoff) return gSession ? LogoffIfOn() : mapi::kInvalidSession;
  if (!buffer) return mapi::kFailure;
  switch (command) {
    case kLogon: {
      auto* c = CellsOf<LogonCells>(buffer);
      // There is room for one session only, so the old one is closed first and stays closed even
      // if the new logon fails.
      LogoffIfOn();
      return mapi::Logon(c->account, c->password, &gSession);
    }
    case kSend: {
      auto* c = CellsOf<SendCells>(buffer);
      if (!c->message) return mapi::kInvalidMessage;
      return mapi::SendMail(gSession, *c->message);
    }
    case kFindNext: {
      auto* c = CellsOf<FindNextCells>(buffer);
      return mapi::FindNext(gSession, c->seed, c->flags, c->found);
    }
    case kDelete:
      return mapi::DeleteMail(gSession, CellsOf<DeleteCells>(buffer)->id);
    case kRead: {
      auto* c = CellsOf<ReadCells>(buffer);
      return mapi::ReadMail(gSession, c->id, c->flags, c->message);
    }
    case kResolve: {
      auto* c = CellsOf<ResolveCells>(buffer);
      return mapi::ResolveName(gSession, c->name, c->recip);
    }
    case kFree: {
      auto* c = CellsOf<FreeCells>(buffer);
      // Kinds 0 and 1 are accepted and freed the same way.
      if (!c->pointer || c->kind > 1) return mapi::kFailure;
      // The caller's pointer stays as it is: the conduit tests it afterwards.
      return mapi::FreeBuffer(*c->pointer);
    }
  }
  return mapi::kNotSupported;
}

}  // namespace

MAPIBR16_API uint32_t UTInit(void*, void*) {
  return 1;
}

MAPIBR16_API uint32_t UTProc(void* buffer, uint32_t command) {
  return Run(buffer, command);
}
