// Mapi32.so: the simple-MAPI functions by their published names. Window
// handles and reserved arguments are taken and ignored: nothing here shows a
// dialog.
#include "suite/mapi32/mapi_core.h"

// extern "C" keeps the names unmangled, so callers can look them up as published. The visibility
// attribute exports them even if the library is built with hidden symbols.
#define MAPI32_API extern "C" __attribute__((visibility("default")))

MAPI32_API uint32_t MAPILogon(uintptr_t, const char* profile, const char* password, uint32_t,
                              uint32_t, uint32_t* session) {
  return mapi::Logon(profile, password, session);
}

MAPI32_API uint32_t MAPILogoff(uint32_t session, uintptr_t, uint32_t, uint32_t) {
  return mapi::Logoff(session);
}

MAPI32_API uint32_t MAPISendMail(uint32_t session, uintptr_t, MapiMessage* message, uint32_t,
                                 uint32_t) {
  return mapi::SendMail(session, message);
}

// No buffer size is passed: messageId must have room for kLongIdBuffer bytes if flags has
// kLongMsgId, otherwise for kShortIdBuffer.
MAPI32_API uint32_t MAPIFindNext(uint32_t session, uintptr_t, const char*, const char* seedId,
                                 uint32_t flags, uint32_t, char* messageId) {
  return mapi::FindNext(session, seedId, flags, messageId);
}

// On success the caller owns *message and gives it back through MAPIFreeBuffer as one block,
// including its texts, recipients and files.
MAPI32_API uint32_t MAPIReadMail(uint32_t session, uintptr_t, const char* messageId, uint32_t flags,
                                 uint32_t, MapiMessage** message) {
  return mapi::ReadMail(session, messageId, flags, message);
}

MAPI32_API uint32_t MAPIDeleteMail(uint32_t session, uintptr_t, const char* messageId, uint32_t,
                                   uint32_t) {
  return mapi::DeleteMail(session, messageId);
}

MAPI32_API uint32_t MAPIResolveName(uint32_t session, uintptr_t, const char* name, uint32_t,
                                    uint32_t, MapiRecipDesc** recip) {
  return mapi::ResolveName(session, name, recip);
}

// Takes the pointers that MAPIReadMail and MAPIResolveName handed out; their inner pointers are
// not accepted.
MAPI32_API uint32_t MAPIFreeBuffer(void* memory) {
  return mapi::FreeBuffer(memory);
}
