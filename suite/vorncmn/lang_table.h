// What a language library exports: its string table, sorted by id.
#pragma once

#include <cstdint>

extern "C" {
struct LangString {
  uint32_t id;
  const char* text;
};
typedef const LangString* (*LanguageStringTableFn)(uint32_t* count);
// Every language library defines this one function.
const LangString* LanguageStringTable(uint32_t* count);
}

// A deliverable's own string table, compiled in, used when its language
// library is not loaded.
struct OwnStringTable {
  const LangString* entries;
  uint32_t count;
  const char* Find(uint32_t id) const;  // null when missing
};
