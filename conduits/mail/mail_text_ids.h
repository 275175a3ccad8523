// Numbers of the mail conduit's texts (conduits/mail/strings/mail.inc). The
// comment after each is the number the suite's own mail texts used, for
// readers of older logs and translations.
#pragma once

#include <cstdint>

namespace mail_text {
// Each number is the key for two lookups, first in the language library and then in MailOwnTexts.
// A number changed here alone would find nothing or another text. Without any text for this one,
// the name calls fail.
inline constexpr uint32_t kName = 81500;                 // 5001 "Mail"
// Logged after the name and " - " when a run is set to do nothing.
inline constexpr uint32_t kDoNothing = 81501;            // 3369
inline constexpr uint32_t kFrom = 81502;                 // 6003 "From: "
inline constexpr uint32_t kTo = 81503;                   // 6004 "To: "
inline constexpr uint32_t kSaveFailed = 81504;           // 3347
inline constexpr uint32_t kDiskFullHint = 81505;         // 3313
inline constexpr uint32_t kDbOpenFailed = 81506;         // 6102
inline constexpr uint32_t kPrefsFailed = 81507;          // 6103
inline constexpr uint32_t kReadFailed = 81508;           // 3322
inline constexpr uint32_t kCheckConnections = 81509;     // 3311
inline constexpr uint32_t kPurgeFailed = 81510;          // 3316
inline constexpr uint32_t kCopyFailed = 81511;           // 3315
inline constexpr uint32_t kModifyFailed = 81512;         // 3318
inline constexpr uint32_t kHandheldFullHint = 81513;     // 3312
inline constexpr uint32_t kSendFailed = 81514;           // 6105
inline constexpr uint32_t kNextFailed = 81515;           // 6110
inline constexpr uint32_t kReadMailFailed = 81516;       // 6106
inline constexpr uint32_t kMarkReadFailed = 81517;       // 6107
inline constexpr uint32_t kDeleteFailed = 81518;         // 6104
inline constexpr uint32_t kFreeFailed = 81519;           // 6111
inline constexpr uint32_t kLogonFailed = 81520;          // 6108
inline constexpr uint32_t kLogoffFailed = 81521;         // 6109
inline constexpr uint32_t kTruncated = 81522;            // 6112
inline constexpr uint32_t kListOmitted = 81523;          // 6115
// A translation has to keep the placeholder, or the number is lost from the line.
inline constexpr uint32_t kNotSent = 81524;              // 6010, "%d"
inline constexpr uint32_t kStoreDamaged = 81525;         // our own; "%1s" the kept file
inline constexpr uint32_t kSetupProgram = 81526;         // 5002 "Quillset.exe"
// A bare file name: MailConfigureConduit puts the folder of the application's help file before it.
inline constexpr uint32_t kHelpFile = 81527;             // 5003 "postcond.hlp"
// This text and the three after it are compared with the user's Interface setting, so translating
// one changes which setting value selects its adapter.
inline constexpr uint32_t kInterfaceMapi = 81528;        // 5201
inline constexpr uint32_t kInterfaceMapi32 = 81529;      // 5202
inline constexpr uint32_t kInterfaceVim32 = 81530;       // 5203
// Selects the same adapter as kInterfaceVim32.
inline constexpr uint32_t kInterfaceNotesVim32 = 81531;  // 5204
}  // namespace mail_text
