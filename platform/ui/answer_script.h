// Scripts for the headless front-end: one answer a line, in the forms that
// Answer::Describe writes, so that a recorded outcome can be pasted back as a
// script. The program reads one at start from the file that the variable
// TANDRY_UI_SCRIPT names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/headless_front_end.h"

namespace platform::ui {

inline constexpr const char* kScriptVariable = "TANDRY_UI_SCRIPT";
inline constexpr size_t kMaxScriptBytes = 1024 * 1024;

// One answer, surrounding blanks ignored; none when the line is not one of
// the forms or a number does not fit.
std::optional<Answer> ParseAnswer(std::string_view line);

// Every answer of the file, blank lines and lines starting with '#' skipped.
// None, with a line naming the file (and the line) in error, when the file
// cannot be read or a line does not parse: a script is taken whole or not at
// all.
std::optional<std::vector<Answer>> ReadAnswerScript(const std::string& path, std::string& error);

}  // namespace platform::ui
