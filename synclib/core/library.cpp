// Load and unload of the library: a session still alive when the process
// lets the library go is destroyed.
#include "synclib/core/session.h"

namespace {

__attribute__((destructor)) void OnProcessDetach() {
  dbrelay::SetCurrentSession(nullptr);
}

}  // namespace
