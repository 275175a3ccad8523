/*
 * Joins the arguments that count into one string, in which Has looks for each lead character
 * followed by the letter.
 */
#include "manager/app/switches.h"

namespace app {
namespace {

bool IsPath(const std::string& arg) {
  // "/home/dave" has its second slash at index 5; "/d" has none.
  return arg.find('/', 1) != std::string::npos;
}

}  // namespace

Switches::Switches(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (IsPath(arg)) continue;
    searched_ += arg;
    // Keeps "-" followed by "v" from reading as "-v".
    searched_ += ' ';
  }
}

bool Switches::Has(char letter) const {
  for (char lead : {'/', '\\', '-'}) {
    const char pair[3] = {lead, letter, '\0'};
    if (searched_.find(pair) != std::string::npos) return true;
  }
  return false;
}

}  // namespace app
