#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"
#include "suite/condreg/registry_store.h"

extern "C" int32_t GetCoreDirectory(char* buffer, int32_t* size) {
  std::string stored = platform::NormalizeSeparators(
      condreg::Store().GetText(condreg::CoreKey(), condreg::kCoreDirectoryValue, ""));
  // A relative folder would depend on where the program happens to start.
  std::string folder = stored.starts_with('/') ? stored : platform::DataDir();
  if (stored.empty() || !stored.starts_with('/')) platform::MakeDirs(folder, 0700);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return condreg::CopyOut(folder, buffer, size);
}
