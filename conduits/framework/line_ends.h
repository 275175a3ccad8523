// Line ends between the handheld (single line feeds) and the desktop (carriage
// return and line feed). Every write is bounded by the room the caller gives;
// a text that does not fit is cut and the cut is reported for the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct TextOutcome {
  size_t written = 0;  // bytes, with the NUL
  bool cut = false;    // the whole text did not fit
};

// Desktop to handheld: every carriage return is dropped, a NUL follows. With
// no room at all nothing is written and the text counts as cut.
TextOutcome PackLineEnds(uint8_t* dest, size_t room, std::string_view text);

// Handheld to desktop: every line feed gets a carriage return before it, a NUL
// follows. A pair is never split by the cut.
TextOutcome UnpackLineEnds(char* dest, size_t room, std::string_view text);

// The NUL-terminated text at *offset within a body of `size` bytes; *offset
// moves past its NUL. False, with nothing moved, when no NUL ends it inside
// the body.
bool TakeBodyText(const uint8_t* body, size_t size, size_t* offset, std::string_view* text);
