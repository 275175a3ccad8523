/*
 * Turns a 32-bit step result into the parts of an error line. The class comes from the low 16 bits
 * alone, while the text number is looked up by the full code in a sorted table. A caller picks the
 * class line and the code's text by these numbers, reads both, and passes them to the formatter,
 * which joins them with the code. Nothing here keeps state, so the functions can be called in any
 * order.
 */
#include "manager/session/error_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "manager/strings/tdlang_ids.h"
#include "platform/text/format.h"

namespace {

struct ErrorTextRow {
  uint32_t code;
  unsigned textId;
};

// Sorted by code.
constexpr std::array<ErrorTextRow, 56> kErrorTexts{{
    {0x1001, IDS_ERR_NO_REMOTE_CATEGORIES},
    {0x1002, IDS_ERR_NO_LOCAL_CATEGORIES},
    {0x1003, IDS_ERR_SAVE_REMOTE_CATEGORIES},
    {0x1004, IDS_ERR_BAD_REMOTE_TABLE},
    {0x1005, IDS_ERR_BAD_LOCAL_TABLE},
    {0x1006, IDS_ERR_BAD_LOCAL_BACKUP},
    {0x1007, IDS_ERR_ADD_LOCAL_RECORD},
    {0x1008, IDS_ERR_ADD_REMOTE_RECORD},
    {0x1009, IDS_ERR_MODIFY_REMOTE_RECORD},
    {0x100A, IDS_ERR_RAW_RECORD_ALLOCATE},
    {0x100B, IDS_ERR_REMOTE_CHANGES_NOT_SENT},
    {0x100C, IDS_ERR_LOCAL_ALLOCATION},
    {0x100D, IDS_ERR_CONVERT_TO_REMOTE_CATEGORIES},
    {0x100E, IDS_ERR_CONVERT_TO_LOCAL_CATEGORIES},
    {0x100F, IDS_ERR_CONVERT_TO_REMOTE_RECORD},
    {0x1010, IDS_ERR_CONVERT_FROM_REMOTE_RECORD},
    {0x1011, IDS_ERR_REMOTE_NOT_PURGED},
    {0x1012, IDS_ERR_INVALID_SYNC_TYPE},
    {0x1050, IDS_ERR_TRANSLATED_DATE},
    {0x4002, IDS_ERR_CONFIG},
    {0x4003, IDS_ERR_NOT_FOUND},
    {0x4004, IDS_ERR_OPEN_FAILED},
    {0x4006, IDS_ERR_RECORD_BUSY},
    {0x4007, IDS_ERR_RECORD_DELETED},
    {0x4009, IDS_ERR_READ_ONLY},
    {0x400A, IDS_ERR_NOT_INITIALIZED},
    {0x400B, IDS_ERR_EXISTS},
    {0x400C, IDS_ERR_ALREADY_OPEN},
    {0x400D, IDS_ERR_NONE_OPEN},
    {0x400E, IDS_ERR_BAD_OPERATION},
    {0x400F, IDS_ERR_REMOTE_BAD_ARG},
    {0x4010, IDS_ERR_BAD_ARG_WRAPPER},
    {0x4011, IDS_ERR_ARG_MISSING},
    {0x4012, IDS_ERR_BUFFER_TOO_SMALL},
    {0x4013, IDS_ERR_REMOTE_MEMORY},
    {0x4014, IDS_ERR_NO_SPACE},
    {0x4015, IDS_ERR_REMOTE_SYSTEM},
    {0x4016, IDS_ERR_NO_MEMORY},
    {0x4017, IDS_ERR_BAD_PARAM},
    {0x4018, IDS_ERR_DATA_LIMIT},
    {0x4019, IDS_ERR_UNSUPPORTED},
    {0x10004403, IDS_ERR_TOO_MANY_FILES},
    {0x10004405, IDS_ERR_HH_CANCELLED},
    {0x10004411, IDS_ERR_PC_CANCELLED},
    {0x10006410, IDS_ERR_CONNECTION_LOST},
    {0x10008001, IDS_ERR_MGR_CANCELLED},
    {0x10008002, IDS_ERR_LOG_CREATION},
    {0x10008003, IDS_ERR_READ_DB_LIST},
    {0x10008004, IDS_ERR_RESOLVE_USER},
    {0x10008005, IDS_ERR_WAKEUP},
    {0x10008006, IDS_ERR_CREATE_TASKS},
    {0x10008007, IDS_ERR_CONFIGURE_CONDUITS},
    {0x10008008, IDS_ERR_CONFIGURE_CONNECTION},
    {0x10008009, IDS_ERR_NOTIFY_FAILED},
    {0x1000800A, IDS_ERR_DISK_SPACE},
    {0x1000800B, IDS_ERR_HH_PASSWORD},
}};

// The lookup is a binary search, and a row out of order could make known codes come back as
// unknown. The check also catches an array size larger than the number of rows, since the spare
// rows would hold code 0 after larger codes.
static_assert(std::is_sorted(kErrorTexts.begin(), kErrorTexts.end(),
                             [](const ErrorTextRow& a, const ErrorTextRow& b) {
                               return a.code < b.code;
                             }));

uint32_t LowWord(SyncResult code) {
  return static_cast<uint32_t>(code) & 0xFFFFu;
}

}  // namespace

ErrorClass ErrorClassOf(SyncResult code) {
  // The top four bits of the low word choose the class. 0x10004405 has low word 0x4405, which
  // gives 4, protocol. 0x10006410 gives 6 and 0x10008009 gives 8, so both are general.
  switch (LowWord(code) >> 12) {
    case 0x1:
      return ERRCLASS_CONDUIT;
    case 0x2:
      return ERRCLASS_COMMUNICATIONS;
    case 0x4:
      return ERRCLASS_PROTOCOL;
    default:
      return ERRCLASS_GENERAL;
  }
}

unsigned ErrorLineTextId(ErrorClass errorClass) {
  switch (errorClass) {
    case ERRCLASS_CONDUIT:
      return IDS_ERRLINE_CONDUIT;
    case ERRCLASS_COMMUNICATIONS:
      return IDS_ERRLINE_COMMUNICATIONS;
    case ERRCLASS_PROTOCOL:
      return IDS_ERRLINE_PROTOCOL;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case ERRCLASS_GENERAL:
      break;
  }
  return IDS_ERRLINE_GENERAL;
}

unsigned ErrorTextId(SyncResult code) {
  const auto key = static_cast<uint32_t>(code);
  const auto* row = std::lower_bound(kErrorTexts.begin(), kErrorTexts.end(), key,
                                     [](const ErrorTextRow& r, uint32_t k) { return r.code < k; });
  // lower_bound gives the first row not below the key, which need not be a match. For 0x4405 it
  // stops at 0x10004403, so the codes differ and the unknown text is used. Past the last row it
  // gives end(), which must be tested before the row is read.
  return row != kErrorTexts.end() && row->code == key ? row->textId : IDS_ERR_UNKNOWN;
}

std::string FormatErrorLine(std::string_view lineText, SyncResult code, const std::string& text) {
  // Only the low word is shown, without leading zeros: 0x10004405 is printed as 4405. A plain
  // 0x4405 would show the same number, though its text is looked up separately.
  return platform::FormatPositional(lineText, {platform::FormatPrintf("%X", LowWord(code)), text});
}
