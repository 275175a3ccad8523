// Any bytes as an install file: the parser either refuses them or answers
// ranges that lie inside the file and follow one another.
#include <cstdlib>

#include "conduits/install/install_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InstallFileParse parse = ParseInstallFile(std::span<const uint8_t>(data, size));
  if (!parse.ok()) return 0;
  const InstallFileView& f = parse.file;
  uint64_t previous = 0;
  for (const InstallEntry& e : f.entries) {
    if (e.offset < previous || uint64_t{e.offset} + e.size > size || e.size >= kMaxEntrySize) {
      std::abort();
    }
    previous = e.offset;
  }
  for (const auto& [has, range] :
       {std::pair{f.hasAppInfo, f.appInfo}, {f.hasSortInfo, f.sortInfo}}) {
    if (has && (uint64_t{range.offset} + range.size > size || range.size > kMaxBlockSize)) {
      std::abort();
    }
  }
  if (HeaderName(f.header).empty() || HeaderName(f.header).size() > kMaxDatabaseNameLength) {
    std::abort();
  }
  return 0;
}
