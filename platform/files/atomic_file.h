// The one way every file of the system is written: into a temporary file in
// the same folder, flushed, then renamed over the old one, so that a failed or
// interrupted write never loses the old data. The folder must exist (make it
// with MakeDirs); a missing folder is a failure, not made here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True on success; on failure the old file is untouched, no temporary file is
// left, and errno tells why.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Test seam: the steps of WriteFileAtomic. A hook that returns false makes
// that step fail (errno EIO); a hook may also end the process to stand for a
// crash. Null (the default) runs every step.
enum class AtomicWriteStep { kCreateTemp, kWrite, kSync, kRename };
using AtomicWriteHook = bool (*)(AtomicWriteStep step);
void SetAtomicWriteHookForTest(AtomicWriteHook hook);

}  // namespace platform
