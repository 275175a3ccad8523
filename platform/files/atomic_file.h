// The one way every file of the system is written: into a temporary file in
// the same folder, flushed, then renamed over the old one, so that a failed or
// interrupted write never loses the old data. The folder must exist (make it
// with MakeDirs); a missing folder is a failure, not made here.
//
// The temporary file of a write of "dir/name" is "dir/.name.tmp-<pid>-XXXXXX",
// <pid> the writer's process id, so that the leftovers of a crash can be told
// from a write under way (SweepTemporaryFiles).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True on success. On a failure before the rename the old file is untouched,
// no temporary file is left, and errno tells why. A folder that cannot be
// flushed after the rename is a failure too: the new file is in place but
// may not survive a crash.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Removes the temporary files that writes of path left behind: those whose
// writer no longer runs, and those untouched for an hour (their process id
// may have been taken since). A write under way is never disturbed.
void SweepTemporaryFiles(const std::string& path);

// Test seam: the steps of WriteFileAtomic. A hook that returns false makes
// that step fail (errno EIO); a hook may also end the process to stand for a
// crash. Null (the default) runs every step.
enum class AtomicWriteStep { kCreateTemp, kWrite, kSync, kRename, kSyncFolder };
using AtomicWriteHook = bool (*)(AtomicWriteStep step);
void SetAtomicWriteHookForTest(AtomicWriteHook hook);

}  // namespace platform
