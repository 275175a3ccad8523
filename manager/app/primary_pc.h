// How the handheld's network-sync information names its primary PC: for the
// prompts, for the progress window and for the connection.
#pragma once

#include <string>

#include "synclib/sync_records.h"
#include "transport/host_info.h"

namespace app {

// The host name cut before its first full stop.
std::string PrimaryDisplayName(const NetSyncBlock& info);
// The address when the host name is "!!" or empty, else the host name.
std::string PrimaryHostText(const NetSyncBlock& info);
// A zeroed record with at most 255 characters of the host name, 20 of the
// address and 20 of the subnet mask.
HostInfoType PrimaryHostRecord(const NetSyncBlock& info);

}  // namespace app
