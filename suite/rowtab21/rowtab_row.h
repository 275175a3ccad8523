// A table row: its fields in schema order. Records hold rows by shared
// pointer, so that a purged row is marked dead instead of left dangling.
#pragma once

#include <memory>
#include <vector>

#include "suite/rowtab21/rowtab_fields.h"

struct Row {
  std::vector<std::unique_ptr<CBaseField>> fields;
  bool live = true;
  bool tracking = true;
};
