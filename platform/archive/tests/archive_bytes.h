// Bytes written out by hand for the archive tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace platform::testing_bytes {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(static_cast<uint8_t>(v)));
  return out;
}

}  // namespace platform::testing_bytes
