/*
 * Runs g_mime_init on the first call; concurrent callers wait for it.
 */
#include "suite/mailsys/gmime_init.h"

#include <gmime/gmime.h>

#include <mutex>

namespace mailsys {

void EnsureGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace mailsys
