// The manager's command-line switches: a letter right after '/', '\' or '-'
// anywhere in the arguments, upper and lower case tested separately.
//
// The program's own path is not searched, nor is an argument that holds a
// '/' after its first character (a path such as "/home/dave" would otherwise
// switch the registry with its "/d"): a switch stands alone ("-v", "/D") or
// inside a word ("x-r").
#pragma once

#include <string>
#include <vector>

namespace app {

class Switches {
 public:
  Switches() = default;
  // args: the command line without the program's path.
  explicit Switches(const std::vector<std::string>& args);

  bool Has(char letter) const;

 private:
  std::string searched_;  // the arguments that count, joined by blanks
};

}  // namespace app
