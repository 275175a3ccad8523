// The one way a file that several processes change (the settings store,
// profile files such as sync.ini, the user database, the message store) is
// changed: lock, re-read, change, write atomically.
//
// The lock is an flock on "<name>.lock" beside the file, never on the file
// itself: every write replaces the file by a rename, and a lock on the old
// inode would not keep out a writer that opened the new one. The lock file
// stays in place; removing it would let two writers lock two different
// files. Threads of one process exclude each other as processes do.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

struct LockedFileOptions {
  size_t maxBytes;  // read cap; a larger file, or a change that makes one, fails (EFBIG)
  std::chrono::milliseconds lockWait{5000};  // then the change fails (EWOULDBLOCK)
  unsigned newFileMode = 0600;               // an existing file keeps its own mode...
  bool keepMode = true;  // ...unless false: a file holding a secret is always newFileMode
};

// Takes the lock (waiting at most options.lockWait), reads the file (a missing
// file reads as empty; one that cannot be read fails the change and is left
// alone), hands its bytes to change and writes back what change leaves in
// them with WriteFileAtomic; unchanged bytes are not written. A change that
// returns false writes nothing and makes the result false, with errno as the
// change left it. A lock that cannot be taken is a failed change, never an
// unlocked one. False otherwise with errno: ENOENT for a missing folder, the
// errors of ReadFile and WriteFileAtomic.
bool UpdateFileLocked(const std::string& path,
                      const std::function<bool(std::string& bytes)>& change,
                      const LockedFileOptions& options);

// Test seam: called before every attempt to take a lock; false makes that
// attempt fail (errno ENOLCK) as a failing flock would. Null is the default.
using LockHook = bool (*)();
void SetLockHookForTest(LockHook hook);

}  // namespace platform
