// Results of the record codecs, in the conduit error class.
#pragma once

#include <cstdint>

inline constexpr int32_t kNoConversionBuffer = 4106;    // 0x100A
inline constexpr int32_t kPackCategoriesFailed = 4109;  // 0x100D
inline constexpr int32_t kReadCategoriesFailed = 4110;  // 0x100E
inline constexpr int32_t kPackRecordFailed = 4111;      // 0x100F
inline constexpr int32_t kUnpackRecordFailed = 4112;    // 0x1010
inline constexpr int32_t kDateTranslated = 4176;        // 0x1050: a date before 1970 became 1970
