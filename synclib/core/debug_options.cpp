#include "synclib/core/debug_options.h"

#include <cctype>
#include <fstream>
#include <iterator>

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

bool CanHoldOptions(const std::string& argument) {
  return !argument.empty() && argument[0] == '-' && argument.find('/') == std::string::npos;
}

}  // namespace

uint32_t DebugLevelFromArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (!CanHoldOptions(arguments[i])) continue;
    for (char c : arguments[i])
      line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    line += ' ';
  }
  uint32_t level = 0;
  for (const OptionRow& row : kOptions) {
    if (line.find(row.option) != std::string::npos) level |= row.value;
  }
  return level;
}

std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(in, argument, '\0')) arguments.push_back(argument);
  return arguments;
}

}  // namespace dbrelay

uint32_t ProcessCmdLineParameters() {
  return dbrelay::DebugLevelFromArguments(dbrelay::ProcessArguments());
}
