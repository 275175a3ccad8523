// The handheld's user record.
#include <cstring>

#include "synclib/api/api_common.h"
#include "synclib/core/replies.h"
#include "synclib/core/requests.h"

using namespace dbrelay;

SyncResult SyncReadUserID(UserIdentityBlock* user) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (user == nullptr) return SR_BAD_PARAM;
  user->reserved = 0;
  CNoArgumentRequest request(kReadUserInfo);
  CReadUserInfoReply reply;
  const SyncResult result = session->ExchangeCommand(request, reply);
  if (result != 0) return result;

  user->userId = reply.userId;
  user->viewerId = reply.viewerId;
  user->lastSyncPcId = reply.lastSyncPcId;
  user->lastSyncDate = HandheldDateAsTime(reply.lastSyncDate);
  // Each part is cut to its 64-byte field; a cut name ends in a NUL in the
  // field's last byte. The lengths give the bytes kept.
  const uint32_t nameKept =
      CopyBounded(user->userName, sizeof user->userName, reply.name.data, reply.name.size);
  if (nameKept == sizeof user->userName) {
    user->userName[sizeof user->userName - 1] = '\0';
  } else if (nameKept == 0 || user->userName[nameKept - 1] != '\0') {
    user->userName[nameKept] = '\0';
  }
  user->userNameLength = nameKept;
  user->passwordLength =
      CopyBounded(user->password, sizeof user->password, reply.password.data, reply.password.size);
  return MapHandheldError(reply.ErrorWord());
}

SyncResult SyncWriteUserID(UserIdentityBlock* user) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (user == nullptr) return SR_BAD_PARAM;
  user->reserved = 0;
  HandheldDateTime lastSync{};
  TimeToHandheldDate(user->lastSyncDate, &lastSync);
  // The scan for the NUL stays inside the field.
  const uint32_t nameLength = static_cast<uint32_t>(strnlen(user->userName, sizeof user->userName));
  CWriteUserInfoRequest request(user->userId, user->viewerId, user->lastSyncPcId, lastSync,
                                user->userName, nameLength);
  CSyncResponse reply(kWriteUserInfo);
  return ExchangeAndMap(*session, request, reply);
}
