// The library's own texts (strings/vdcmn21.inc).
#pragma once

#include <cstdint>
#include <string>

namespace vdcmn21 {

enum TextId : uint32_t {
#define LSTR(id, name, text) name = id,
#include "suite/vdcmn21/strings/vdcmn21.inc"
#undef LSTR
};

// The text, or empty when the number has none.
std::string Text(TextId id);

}  // namespace vdcmn21
