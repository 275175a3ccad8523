// What vim32.so keeps between calls: sessions over the provider, inbox
// containers with their walk, open messages (read or being built), text
// items being read and open address books, each under a handle numbered
// from 1. A message's reference is a hash of its Maildir id, so it stays
// the same from one walk, and one session, to the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/vim32/vim_records.h"

namespace vim {

VimRef ReferenceOf(std::string_view id);
// Copies at most size - 1 bytes of text and a NUL; nothing for size 0.
void CopyBounded(char* out, size_t size, std::string_view text);
// The packed forms; a time of 0 gives all bits set in both.
void PackDateTime(int64_t time, VimDateTime& out);

}  // namespace vim
