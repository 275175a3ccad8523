// Arbitrary stored records, as the handheld may hand them back: taken back
// within their bytes or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conduits/netsettings/service_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes given, so that a read past them is caught.
  std::vector<uint8_t> record(data, data + size);
  CServiceTemplate service(nullptr);
  service.SetStoredRecord(7, record.data(), record.size());
  if (service.UnpackServiceRecord() == 1) {
    if (size < kServiceFixedBlockSize || service.serviceName().size() >= size) std::abort();
    if (service.fixedBlock().stringCount > kMaxServiceStrings) std::abort();
  }
  return 0;
}
