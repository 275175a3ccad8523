#include "suite/vorncmn/lang_table.h"

// Own tables are small and need not be sorted: a plain search does.
const char* OwnStringTable::Find(uint32_t id) const {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].id == id) return entries[i].text;
  }
  return nullptr;
}
