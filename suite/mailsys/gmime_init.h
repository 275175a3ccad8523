// GMime is set up once per process, whichever part of the provider comes first.
#pragma once

namespace mailsys {
void EnsureGMime();
}
