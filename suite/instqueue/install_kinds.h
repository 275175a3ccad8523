// The install kinds this suite knows. Their codes are the ones the install
// and network-settings conduits take when they find no record, so a conduit
// and the queue agree on the kind either way.
#pragma once

#include <cstdint>

namespace instqueue {

struct InstallKind {
  const char* name;
  const char* directory;
  const char* filter;
  int32_t code;
  const char* library;
  uint32_t creator;
};

inline constexpr InstallKind kInstallKinds[] = {
    {"Install", "Install", "Vorn Applications(*.vrc)|*.vrc|Vorn Databases (*.vdb)|*.vdb", 1,
     "setupcond.so", 0},
    {"Service Templates", "Services", "Service Templates (*.*)|*.*", 2, "dialcond.so",
     0x6E657477 /* netw */},
};

const InstallKind* KindAt(int32_t index);
const InstallKind* KindWithCode(int32_t code);

}  // namespace instqueue
