// The folder name an account name gives, before it is made unique among the
// accounts: the name up to its first special character; of that, the part
// after its first blank (when there is one) cut to 6 characters with the
// name's first character appended (unless special); cut at a blank; "0" when
// nothing is left. "John Smith" gives "SmithJ", "Jane" gives "Jane".
#pragma once

#include <string>
#include <string_view>

namespace users {

// The 17 characters that end the usable part of a name.
inline constexpr std::string_view kNameStopCharacters = "*+,./:;<=>?[]|\\^\"";

std::string DirectoryNameStem(std::string_view name);

// Appends n to a name of at most 8 characters, cutting it first: "SmithJ0"
// and 1 give "SmithJ01".
std::string NumberedDirectoryName(std::string_view name, unsigned n);

// As the uniqueness walk compares folder names: without regard to case.
bool SameDirectoryName(std::string_view a, std::string_view b);

}  // namespace users
