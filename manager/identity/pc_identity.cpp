/*
 * Reads this PC's identifier from the conduit registry and, when there is none, draws one from
 * random bits and stores it for later calls to find.
 */
#include "manager/identity/pc_identity.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "suite/condreg/condreg.h"

namespace identity {
namespace {

constexpr uint32_t kHighestPcId = 32767;

uint32_t RandomWord() {
  uint32_t word = 0;
  for (;;) {
    const ssize_t got = getrandom(&word, sizeof word, 0);
    if (got == static_cast<ssize_t>(sizeof word)) return word;
    // An interrupting signal means another try; other errors fall through to random_device.
    if (got < 0 && errno != EINTR) break;
  }
  // Without getrandom: the standard library's device, still not the time.
  std::random_device device;
  return device();
}

}  // namespace

uint32_t ThisPcId() {
  uint32_t id = kNoPcId;
  if (GetPcIdentifier(&id) != CONDREG_OK || id == 0) return kNoPcId;
  return id;
}

uint32_t PcIdFromRandom(uint32_t word) {
  // The remainder runs from 0 to 32766, so adding 1 keeps 0 out: word 32766 gives 32767, word
  // 32767 gives 1.
  return 1 + word % kHighestPcId;
}

uint32_t NewPcId() {
  return PcIdFromRandom(RandomWord());
}

uint32_t ThisPcIdOrNew() {
  uint32_t id = ThisPcId();
  if (id != kNoPcId) return id;
  id = NewPcId();
  SetPcIdentifier(id);
  return id;
}

}  // namespace identity
