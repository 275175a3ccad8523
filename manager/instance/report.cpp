/*
 * Passes the text to the given function, or prints it to standard error.
 */
#include "manager/instance/report.h"

#include <cstdio>

namespace instance {

void Report(const Log& log, const std::string& text) {
  if (log) {
    log(text);
  } else {
    std::fprintf(stderr, "tandry: %s\n", text.c_str());
  }
}

}  // namespace instance
