// Debug options on the command line as a DebugLevel word.
//
// The whole command line counts, program name included: it is upper-cased and
// each option ("-" and its letters) is looked for as a plain substring, so
// "-l2" counts, "-L10" counts as -L1, and a "-v" inside a path counts too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbrelay {

uint32_t DebugLevelFromCommandLine(std::string_view commandLine);
// The process's command line: its arguments (/proc/self/cmdline) joined with
// one blank, the program name first.
std::string ProcessCommandLine();

}  // namespace dbrelay
