// The class library's archive format, as the desktop files of the suite use
// it. Values are little-endian.
//
// Text: a length prefix, then the 8-bit characters without terminator. The
// prefix is one byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
// else 0xFF, 0xFFFF and a 32-bit length. 0xFF followed by 0xFFFE marks a
// wide-character text, which no file of ours holds.
//
// Count: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
//
// Object tag: every class and every object takes the next index of one
// counter that starts at 1 (0 is no object). A class met for the first time
// is written as kNewClassTag, its schema (16 bits), the length of its name
// (16 bits) and the name; the class takes an index, then the object does.
// A class met before is kClassTag | its index (below kBigObjectTag), or
// kBigObjectTag and the 32 bits kBigClassTag | index; the object takes the
// next index. A reference to an object already stored is its index (below
// kBigObjectTag), or kBigObjectTag and the 32-bit index.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kNewClassTag = 0xFFFF;
inline constexpr uint16_t kClassTag = 0x8000;
inline constexpr uint16_t kBigObjectTag = 0x7FFF;
inline constexpr uint32_t kBigClassTag = 0x80000000;

inline constexpr uint8_t kTextByteLimit = 0xFF;
inline constexpr uint16_t kTextWideMark = 0xFFFE;
inline constexpr uint16_t kTextWordLimit = 0xFFFF;
inline constexpr uint16_t kCountWordLimit = 0xFFFF;

}  // namespace platform
