// Compiles text lists into a string table. A list is a .inc file of
//   LSTR(id, NAME, "text")
// lines. A language library is built from such files with
// tandry_language_library (cmake/TandryLang.cmake); a deliverable's own table (used while its
// language library is not loaded) is made from the same files as the language library:
//
//   constexpr LangString kOwnEntries[] = {
//   #define LSTR TANDRY_LANG_ENTRY
//   #include "transport/strings/core.inc"
//   #undef LSTR
//   };
//   static_assert(LangIdsUnique(kOwnEntries), "two texts share a number");
//   constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kOwnEntries);
#pragma once

#include <cstddef>
#include <cstdint>

#include "suite/vorncmn/lang_table.h"

#define TANDRY_LANG_ENTRY(id, name, text) LangString{id, text},

constexpr bool LangIdsUnique(const LangString* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      if (entries[i].id == entries[j].id) return false;
    }
  }
  return true;
}

template <size_t N>
constexpr bool LangIdsUnique(const LangString (&entries)[N]) {
  return LangIdsUnique(entries, N);
}

template <size_t N>
constexpr OwnStringTable MakeOwnStringTable(const LangString (&entries)[N]) {
  return OwnStringTable{entries, static_cast<uint32_t>(N)};
}
