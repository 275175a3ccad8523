// The conduit bracket, the handheld's log and the end of the sync.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "synclib/api/api_common.h"
#include "synclib/core/requests.h"

using namespace dbrelay;

namespace {

// The high half of every conduit token.
constexpr uint32_t kTokenTag = 0x4442;

}  // namespace

// Only one conduit can be registered per session: a non-zero m_lConduitToken refuses the next one
// until SyncUnRegisterConduit clears it. The clock started here is ended there.
SyncResult SyncRegisterConduit(int32_t* token) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  LibraryClock().StartClock("");
  if (session->m_lConduitToken != 0) return SR_TOKEN_MISMATCH;
  if (token == nullptr) return SR_BAD_PARAM;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The tag fills the high half and the random part stays within 15 bits: a random value of 0x1234
  // gives 0x44421234. The tag keeps the token non-zero, so zero can stand for "no conduit
  // registered".
  const int32_t made = static_cast<int32_t>(kTokenTag << 16 | (std::rand() & 0x7FFF));
  *token = made;
  session->m_lConduitToken = made;
  CNoArgumentRequest request(kOpenConduit);
  CSyncResponse reply(kOpenConduit);
  const SyncResult result = ExchangeAndMap(*session, request, reply);
  if (result != 0) {
    // A failed registration leaves no token behind, or every later conduit
    // of the session would be refused.
    session->m_lConduitToken = 0;
    *token = 0;
  }
  return result;
}

// Nothing is sent to the handheld. The clock is ended whether or not the token matches, but a
// mismatch leaves the registered token in place.
SyncResult SyncUnRegisterConduit(int32_t token) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  SyncResult result = SR_TOKEN_MISMATCH;
  if (token == session->m_lConduitToken) {
    session->m_lConduitToken = 0;
    result = 0;
  }
  LibraryClock().EndClock("Wire time + HH time");
  return result;
}

SyncResult SyncAddLogEntry(const char* text) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr || text == nullptr) return SR_NOT_INITIALIZED;
  const size_t length = std::strlen(text);
  if (length > 0xFFFF) return SR_BAD_PARAM;
  // True from major version 3 on. A version that can't be read comes back as 0 and so counts as an
  // old handheld.
  const bool countZero = SyncGetHHOSVersion(nullptr) > 2;
  CAddSyncLogEntryRequest request(text, static_cast<uint32_t>(length), countZero);
  CSyncResponse reply(kAddSyncLogEntry);
  return ExchangeAndMap(*session, request, reply);
}

SyncResult SyncEndOfSync(uint16_t status) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CEndOfSyncRequest request(status);
  CSyncResponse reply(kEndOfSync);
  return ExchangeAndMap(*session, request, reply);
}
