// The export table of libdbrelay.so by ordinal: the manager and the conduits
// bind most exports by these numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbrelay {

struct ExportOrdinal {
  uint16_t ordinal;
  const char* name;    // as callers know it
  const char* symbol;  // the dynamic symbol it is exported under
};

// Ordinals 22 to 91 in order.
const ExportOrdinal* ExportOrdinals(size_t* count);
// The symbol of an ordinal, or null.
const char* SymbolForOrdinal(uint16_t ordinal);

}  // namespace dbrelay
