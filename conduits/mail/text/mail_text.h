// Stateless helpers for the addresses and texts that mail systems and the
// handheld exchange: addresses and display names out of their usual shapes,
// recipient lists, native address notations, line ends and byte order. All
// work on 8-bit (Windows-1252) text; lower case is ansi_case.h's; blanks are
// blank, tab, CR and LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The address before any "(name)", trimmed, in lower case.
std::string NormalizeAddress(std::string_view text);
bool HasAtSign(std::string_view text);
// The bare address out of "Name <a@b>", "a@b (Name)", "SMTP:a@b" or
// "a@b at gateway"; a text without "@" comes back trimmed.
std::string ExtractInternetAddress(std::string_view text);
// The display name out of the same shapes, its enclosing quotes removed; an
// address alone stays the address.
std::string ExtractDisplayName(std::string_view text);
// Takes the first recipient off a list separated by CR, LF, ',' or ';' and
// returns it trimmed; the list keeps what follows. Separators inside double
// quotes, parentheses or angle brackets do not split ("Lee, Ann" <a@b> is one
// recipient). An empty result ends the list.
std::string SplitFirstAddress(std::string& list);
// "address (name)", or the address alone when the name is empty or equals the
// address ignoring case.
std::string FormatAddress(std::string_view address, std::string_view name);
// Both in lower case, the part found in the text; an empty part is found.
bool ContainsNoCase(std::string_view text, std::string_view part);
// A display name (lower case) out of a native notation ("ex:", "ms:",
// "smtp:", "mhs:", "x400:", "x500:", "name at gateway"); empty when none.
std::string DecodeNativeAddress(std::string_view native);
// Replaces every occurrence of search, left to right without overlapping.
// Long texts yield to the message loop about once per 4096 characters. An
// empty search changes nothing.
void ReplaceAllText(std::string& text, std::string_view search, std::string_view replacement);
// Test seam: what ReplaceAllText calls to yield (SyncYieldCycles(100) by
// default; null restores it).
using TextYieldFn = void (*)();
void SetTextYieldForTest(TextYieldFn yield);

// Re-joins lines that a mail system broke at about its own line width.
// count bytes of input are read (callers pass the text's length plus its
// terminator); output receives at most count bytes and always ends with a
// NUL, which is not counted in the returned length. count 0 writes nothing
// and returns 0.
size_t UnwrapLines(char* output, const char* input, size_t count);
// The same on a text (read as if its terminator were counted).
std::string UnwrapLines(std::string_view text);

// Byte reversal between the handheld's big-endian order and ours.
uint32_t SwapLong(uint32_t value);
uint16_t SwapShort(uint16_t value);

// The word a gateway name follows in "a@b at gateway".
inline constexpr std::string_view kAtGatewayWord = " at ";
