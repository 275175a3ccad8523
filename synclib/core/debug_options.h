// Debug options on the command line as a DebugLevel word.
//
// On Linux the command line is the process's argument list. Only whole
// arguments after the program name that start with '-' and contain no '/' can
// hold options, so that a path never reads as one; inside such an argument
// each option is found as a plain substring after upper-casing ("-l2", and
// "-L10" counts as -L1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbrelay {

// arguments[0] is the program name.
uint32_t DebugLevelFromArguments(const std::vector<std::string>& arguments);
// The process's own arguments (/proc/self/cmdline).
std::vector<std::string> ProcessArguments();

}  // namespace dbrelay
