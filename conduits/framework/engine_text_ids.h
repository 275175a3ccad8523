// Numbers of the engine's log texts. Every record conduit's language library
// and own string table carry texts under these numbers, in its own words
// (conduits/<name>/strings/*.inc).
#pragma once

#include <cstdint>

namespace engine_text {
// Loaded from the conduit's language library.
inline constexpr uint32_t kCopyToHandheldFailed = 81000;
inline constexpr uint32_t kHandheldFullHintRom3 = 81001;  // ROM major 3 or higher
inline constexpr uint32_t kHandheldFullHint = 81002;
inline constexpr uint32_t kPurgeFailed = 81003;
inline constexpr uint32_t kCheckConnections = 81004;  // "     Please check your connections..."
inline constexpr uint32_t kDeleteFailed = 81005;
inline constexpr uint32_t kModifyFailed = 81006;
inline constexpr uint32_t kCopyToDesktopFailed = 81007;
inline constexpr uint32_t kReadFailed = 81008;
inline constexpr uint32_t kSortWarning = 81009;
inline constexpr uint32_t kArchiveFailed = 81010;
inline constexpr uint32_t kDiskFullHint = 81011;  // after the archive and save failures
inline constexpr uint32_t kSaveFailed = 81012;
inline constexpr uint32_t kCategoryLimit = 81013;         // "...All records in category"
inline constexpr uint32_t kCategoryLimitChanged = 81014;  // "     were changed to 'Unfiled'."
inline constexpr uint32_t kDoNothing = 81015;             // "sync configured to Do Nothing"
inline constexpr uint32_t kDesktopWord = 81016;           // "Desktop"
// From the conduit's own string table.
inline constexpr uint32_t kCategoryMoveFailed = 81020;  // '%1s'
inline constexpr uint32_t kCategoryDeleted = 81021;     // %1s side, '%2s' name
inline constexpr uint32_t kBothChanged = 81022;         // %1s description
inline constexpr uint32_t kBothChangedArchive = 81023;  // %1s description
inline constexpr uint32_t kChangedAndDeleted = 81024;   // %1s description
inline constexpr uint32_t kHandheldRecordsNotCopied = 81025;
inline constexpr uint32_t kDesktopRecordsNotCopied = 81026;
inline constexpr uint32_t kRestoreFromHandheld = 81027;  // desktop count below handheld
inline constexpr uint32_t kRestoreFromDesktop = 81028;   // desktop count above handheld
inline constexpr uint32_t kCountLine = 81029;            // "     %1s = %2ld, %3s = %4ld"
inline constexpr uint32_t kHandheldWord = 81030;         // "Handheld"
inline constexpr uint32_t kTextCut = 81031;              // a record's text was cut to fit; %1s
}  // namespace engine_text
