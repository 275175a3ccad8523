// The record framework's own results, in the conduit error class. Any other
// nonzero result is a Sync API or record-table code passed through.
#pragma once

#include <cstdint>

inline constexpr int32_t kNoScratchTable = 4100;         // 0x1004
inline constexpr int32_t kDesktopTableFailed = 4101;     // 0x1005
inline constexpr int32_t kAddToTableFailed = 4103;       // 0x1007
inline constexpr int32_t kNoNewRecordBuffer = 4104;      // 0x1008
inline constexpr int32_t kNoChangedRecordBuffer = 4105;  // 0x1009
inline constexpr int32_t kNoConversionBuffer = 4106;     // 0x100A: also no record buffer
inline constexpr int32_t kStatusSortFailed = 4107;       // 0x100B
inline constexpr int32_t kNoAppInfoBuffer = 4108;        // 0x100C
inline constexpr int32_t kPackCategoriesFailed = 4109;   // 0x100D
inline constexpr int32_t kReadCategoriesFailed = 4110;   // 0x100E
inline constexpr int32_t kPackRecordFailed = 4111;       // 0x100F
inline constexpr int32_t kUnpackRecordFailed = 4112;     // 0x1010
inline constexpr int32_t kPurgeAllFailed = 4113;         // 0x1011
inline constexpr int32_t kUnknownSyncType = 4114;        // 0x1012
inline constexpr int32_t kDateTranslated = 4176;         // 0x1050: a date before 1970 became 1970

// The link is gone: no further handheld call. Only link errors count, not
// the record tables' own codes 0x6001.. that share bit 0x2000.
bool IsCommsError(int32_t code);
// SR_REMOTE_MEMORY or SR_NO_SPACE.
bool IsHandheldFull(int32_t code);
