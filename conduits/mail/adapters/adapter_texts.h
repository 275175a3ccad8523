// The adapters' own texts (conduits/mail/strings/mail_adapters.inc), which
// POSTLANG carries beside the engine's. The comment after each number is the
// one the suite's own mail texts used.
#pragma once

#include <cstdint>
#include <string>

#include "suite/vorncmn/vorncmn.h"

class CMailConduit;

namespace mail_text {
inline constexpr uint32_t kHighPriority = 81670;        // 6011 "(High Priority) "
inline constexpr uint32_t kFilesAttached = 81671;       // 6006, "%d" the count
inline constexpr uint32_t kVimLibrary = 81672;          // 5005 "vim32.dll"
inline constexpr uint32_t kAtGateway = 81673;           // 5006 " at "
inline constexpr uint32_t kRfc822File = 81674;          // 5007 "rfc822.txt"
inline constexpr uint32_t kTrashCategory = 81675;       // 5008 "Trash"
inline constexpr uint32_t kInternetGateway = 81676;     // 6001 "Internet-Mail"
inline constexpr uint32_t kFilesListed = 81677;         // 6005
inline constexpr uint32_t kThunkNotRegistered = 81678;  // our own
}  // namespace mail_text

// The text from POSTLANG when the conduit has it open, else from the
// adapters' own table.
std::string AdapterText(const CMailConduit& conduit, uint32_t id);
// The same from a language library that may be null.
std::string AdapterText(HLANG library, uint32_t id);
