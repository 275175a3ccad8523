// The settings file's text form. One line per key and per value:
//
//   [Software/Quorvane/Ostra Desktop/Tandry Manager]
//   "ModemInitString"="AT&F\r"
//   "Local"=dword:00000001
//
// Key paths are written with '/'. Names and texts are quoted; inside quotes
// '\\', '"' and control bytes are escaped (\\ \" \n \r \t \xHH) and every
// other byte, 0x80 to 0xFF included, stands as it is. Comments and lines this
// form does not know are kept and written back; blank lines are not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::settings {

struct Entry {
  enum Kind { kText, kNumber, kOther } kind = kOther;
  std::string name;  // kText, kNumber
  std::string text;  // kText; kOther: the line as it stood
  uint32_t number = 0;
};

struct Key {
  std::string path;    // components joined with '\\', as first spelt
  std::string folded;  // path in lower case, for matching
  std::vector<Entry> entries;
};

struct Model {
  std::vector<std::string> preamble;  // lines before the first key
  std::vector<Key> keys;              // in file order, each path once
};

// Splits at either separator and drops empty parts: "a//b\\c" gives a\b\c.
std::string CanonicalPath(std::string_view path);
std::string Fold(std::string_view text);

Model Parse(std::string_view bytes);
std::string Serialize(const Model& model);

}  // namespace platform::settings
