/*
 * Builds the debug level by joining the process's arguments into one line, upper-casing a copy and
 * ORing in the value of each option found.
 */
#include "synclib/core/debug_options.h"

#include <cctype>
#include <fstream>

#include "synclib/sync_api.h"

namespace dbrelay {
namespace {

struct OptionRow {
  const char* option;
  uint32_t value;
};

// Searched in this order; every row found is ORed in.
const OptionRow kOptions[] = {
    {"-V", 0x04}, {"-L1", 0x01}, {"-L2", 0x02}, {"-P", 0x18},
    {"-T", 0x10}, {"-Q1", 0x20}, {"-E1", 0x40},
};

}  // namespace

uint32_t DebugLevelFromCommandLine(std::string_view commandLine) {
  std::string line(commandLine);
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  uint32_t level = 0;
  for (const OptionRow& row : kOptions) {
    // "-l1 -p" gives 0x01 | 0x18 = 0x19, which already contains the -T bit 0x10.
    if (line.find(row.option) != std::string::npos) level |= row.value;
  }
  return level;
}

std::string ProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string line;
  std::string argument;
  // If the file cannot be opened the loop does not run, and the empty line yields level 0.
  for (bool first = true; std::getline(in, argument, '\0'); first = false) {
    if (!first) line += ' ';
    line += argument;
  }
  return line;
}

}  // namespace dbrelay

uint32_t ProcessCmdLineParameters() {
  return dbrelay::DebugLevelFromCommandLine(dbrelay::ProcessCommandLine());
}
