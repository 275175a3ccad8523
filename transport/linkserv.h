// The exported functions of the transport library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_info.h"
#include "platform/text/format.h"
#include "transport_base.h"

class CTransportPAD;
class CTransportTCP;

extern "C" {
int32_t TransInit(int arg);  // 0; -1 when already initialised
int32_t TransUnInit();       // 0; -1 when not initialised
CTransportPAD* TransMakeLocalPAD();
CTransportPAD* TransMakeModemPAD();
CTransportTCP* TransMakeTCP();
void TransReturnRcvBuf(void* data);
bool TransIsSameHost(char* nameOrAddress);
int32_t TransGetHostInfo(HostInfoType* info);
uint32_t SetDebugLevel(uint32_t level);
uint32_t GetDebugLevel();
}

namespace linkserv {
// The timer kind TransInit obtained (0 = no keep-alive ticks).
int TimerKind();
// Platform kind recorded at load; always 0 here.
int PlatformKind();
// A text of the library's string table (LSLANG when loaded, else its own).
const char* LoadText(uint32_t id);
// A text of the table filled with its arguments: by position when it holds
// "%1", else by printf rules. Safe whatever the language library holds: a
// conversion takes only an argument that is there (a number given to %s
// prints its value), and a text with a conversion the arguments cannot fill
// gives way to the library's own text.
std::string FormatText(uint32_t id, const std::vector<platform::FormatArg>& args = {});
}  // namespace linkserv
