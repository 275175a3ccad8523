// The text of a desktop entry that starts a program, written so that the
// desktop runs exactly the given path whatever characters it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace startup {

// The Exec value that runs program (one argument, quoted and escaped by the
// desktop-entry rules). Null for a path the format cannot carry unchanged: not
// absolute, a control character, or not UTF-8.
std::optional<std::string> ExecValueFor(std::string_view program);

// "[Desktop Entry]" with Type=Application, Name=name and Exec; null as above.
std::optional<std::string> DesktopEntryText(std::string_view name, std::string_view program);

}  // namespace startup
