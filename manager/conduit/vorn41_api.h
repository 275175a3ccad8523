// The adapter through which conduits of the older interface (class-library
// version kOlderInterfaceVersion) are run and configured. It lives outside the
// system; only its two entry points are fixed. Both take the real conduit's
// file name as the manager's string object.
#pragma once

#include <string>

#include "manager/conduit/conduit_api.h"

inline constexpr char kVorn41FileName[] = "Vorn41.so";

extern "C" {
// As OpenConduit.
typedef int32_t Synchronize41ConduitFn(ConduitCallback callback, ConduitRunInfo* info,
                                       const std::string* conduitFile);
// kConfigConfirmed when confirmed.
typedef int32_t Configure41ConduitFn(ConduitActionRecord* record, const std::string* conduitFile);
}

inline constexpr char kSynchronize41ConduitExport[] = "Synchronize41Conduit";
inline constexpr char kConfigure41ConduitExport[] = "Configure41Conduit";
