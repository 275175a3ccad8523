// The error line of a step result: its class from the low 16 bits, its text
// from the table of known codes (by the full 32-bit code), and the class
// line that holds both. Texts are given by number; the caller reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manager/session/manager_results.h"
#include "synclib/sync_result.h"

enum ErrorClass : int32_t {
  ERRCLASS_CONDUIT,         // low word 0x1000 to 0x1FFF
  ERRCLASS_COMMUNICATIONS,  // 0x2000 to 0x2FFF
  ERRCLASS_PROTOCOL,        // 0x4000 to 0x4FFF
  ERRCLASS_GENERAL,         // anything else
};

ErrorClass ErrorClassOf(SyncResult code);
// Number of the class's line text, holding %1 (the code) and %2 (its text).
unsigned ErrorLineTextId(ErrorClass errorClass);
// Number of the code's text; the "Unknown error." text for a code the table
// does not hold.
unsigned ErrorTextId(SyncResult code);
// The class line filled: %1 the low word in upper-case hex, %2 the text,
// both inserted as they are.
std::string FormatErrorLine(std::string_view lineText, SyncResult code, const std::string& text);
