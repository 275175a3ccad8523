// The handheld's network-sync information.
#include <cstring>

#include "synclib/api/api_common.h"
#include "synclib/core/replies.h"
#include "synclib/core/requests.h"

using namespace dbrelay;

namespace {

// A text of the block to send: the bytes up to its NUL, never beyond its field.
CWriteNetSyncInfoRequest::Text FieldText(bool present, const char* field, size_t width) {
  // A text that isn't selected keeps the defaults of a fresh Text, and the caller's field isn't
  // looked at. A selected but empty field is still marked present with length 0, so the two cases
  // stay distinct.
  CWriteNetSyncInfoRequest::Text text;
  if (present) {
    text.text = field;
    text.length = static_cast<uint32_t>(strnlen(field, width));
    text.present = true;
  }
  return text;
}

}  // namespace

// A failed exchange leaves the caller's settings as they were. Once a reply has arrived they are
// cleared, and filled only if the handheld reports no error, so an error never leaves old settings
// mixed with new ones.
SyncResult SyncReadNetSyncInfo(NetSyncBlock* info) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (info == nullptr) return SR_BAD_PARAM;
  CNoArgumentRequest request(kReadNetSyncInfo);
  CNetSyncInfoReply reply;
  SyncResult result = session->ExchangeCommand(request, reply);
  if (result == 0) {
    info->ferrylink = 0;
    // Only the first byte of each text is cleared, which is enough to make it an empty string.
    info->hostName[0] = info->hostAddress[0] = info->subnetMask[0] = '\0';
    if (reply.ErrorWord() == 0) {
      info->ferrylink = reply.ferrylink;
      CopyText(info->hostName, sizeof info->hostName, reply.hostName.data, reply.hostName.size);
      CopyText(info->hostAddress, sizeof info->hostAddress, reply.address.data, reply.address.size);
      CopyText(info->subnetMask, sizeof info->subnetMask, reply.subnetMask.data,
               reply.subnetMask.size);
    }
    result = MapHandheldError(reply.ErrorWord());
  }
  // Done on success and failure alike, once the parameters have passed their checks.
  std::memset(info->reserved, 0, sizeof info->reserved);
  return result;
}

SyncResult SyncWriteNetSyncInfo(const NetSyncBlock* info) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (info == nullptr) return SR_BAD_PARAM;
  // modifyFlags decides which fields are sent. With only kNetSyncWriteHostName set, the request
  // carries the host name, a ferrylink of 0 and two texts marked absent; the flags travel along in
  // the same request.
  const uint8_t flags = info->modifyFlags;
  CWriteNetSyncInfoRequest request(
      flags, (flags & kNetSyncWriteFerrylink) != 0 ? info->ferrylink : 0,
      FieldText(flags & kNetSyncWriteHostName, info->hostName, sizeof info->hostName),
      FieldText(flags & kNetSyncWriteAddress, info->hostAddress, sizeof info->hostAddress),
      FieldText(flags & kNetSyncWriteSubnetMask, info->subnetMask, sizeof info->subnetMask));
  CSyncResponse reply(kWriteNetSyncInfo);
  return ExchangeAndMap(*session, request, reply);
}
