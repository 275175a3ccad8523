// The simple-MAPI functions over the mail provider, shared by Mapi32.so and
// the thunk library mapibr16.so (each has its own copy of this state).
// Sessions are numbered from 1; what a read or a resolution hands out stays
// valid until it is given to FreeBuffer, also after the logoff.
#pragma once

#include <cstdint>

#include "suite/mapi32/mapi_records.h"

namespace mapi {

uint32_t Logon(const char* profile, const char* password, uint32_t* session);
uint32_t Logoff(uint32_t session);
uint32_t SendMail(uint32_t session, const MapiMessage* message);
uint32_t FindNext(uint32_t session, const char* seedId, uint32_t flags, char* messageId);
uint32_t ReadMail(uint32_t session, const char* messageId, uint32_t flags, MapiMessage** message);
uint32_t DeleteMail(uint32_t session, const char* messageId);
uint32_t ResolveName(uint32_t session, const char* name, MapiRecipDesc** recip);
uint32_t FreeBuffer(void* memory);

// "YYYY/MM/DD HH:MM" in local time, empty for 0; and back (0 when unreadable).
void FormatDate(int64_t time, char out[80]);
int64_t ParseDate(const char* text);

}  // namespace mapi
