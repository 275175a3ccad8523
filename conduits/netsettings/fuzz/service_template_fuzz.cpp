// Arbitrary template texts: parsed with every message logged, then packed;
// the packed record must hold what its own sizes say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conduits/netsettings/conduit_log.h"
#include "conduits/netsettings/netsettings_texts.h"
#include "conduits/netsettings/service_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  log.SetDetail(true);
  log.SetCurrentItem("fuzz.svt");
  CServiceTemplate service(&log);
  service.ParseTemplateText(std::string_view(reinterpret_cast<const char*>(data), size));
  service.PackServiceRecord();
  if (service.packedSize() != service.packedRecord().size() ||
      service.scriptEntries() > kMaxScriptEntries) {
    std::abort();
  }
  // What was packed reads back.
  CServiceTemplate back(nullptr);
  back.SetStoredRecord(1, service.packedRecord().data(), service.packedRecord().size());
  if (back.UnpackServiceRecord() != 1 || back.serviceName() != service.serviceName()) std::abort();
  return 0;
}
