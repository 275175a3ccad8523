// Where the single-instance blocks report what they refuse: the function the
// program gives, or standard error.
#pragma once

#include <functional>
#include <string>

namespace instance {

using Log = std::function<void(const std::string&)>;
void Report(const Log& log, const std::string& text);

}  // namespace instance
