// Resources of resource databases.
#include "synclib/api/api_common.h"
#include "synclib/core/database_requests.h"
#include "synclib/core/replies.h"

using namespace dbrelay;

// Borrows the record block for resources. On entry index is the resource's position; on return
// recordId holds its type, index its id and category its position. A caller walking a database
// must therefore keep its own counter and set index before each call.
SyncResult SyncReadResRecordByIndex(HandheldRecordBlock* res, int32_t withData) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (res == nullptr) return SR_BAD_PARAM;
  // Made before the fields are cleared: it carries the caller's index.
  const uint16_t asked = withData != 0 ? res->bufferSize : 0;
  // With withData at 0 the amount asked for is 0, while the type, id and size fields are still
  // taken from the reply.
  CReadByIndexRequest request(kReadResource, 0x20, res->handle, res->index, asked);
  res->recordId = 0;
  res->index = 0;
  res->category = 0;
  res->dataSize = 0;
  res->attributes = 0;
  CResourceReply reply;
  const SyncResult result = ExchangeAndMap(*session, request, reply);
  if (result != 0) return result;
  res->recordId = reply.type;
  res->index = reply.id;
  res->category = reply.index;
  const ByteView data = reply.RecordData();
  // As with records, dataSize comes from the reported size, the amount asked for and the bytes
  // received, while the copy is limited by bufferSize.
  res->dataSize = SizeDelivered(reply.size, asked, data.size);
  CopyBounded(res->buffer, res->bufferSize, data.data, data.size);
  return 0;
}

// recordId supplies the type and index the id, matching what SyncReadResRecordByIndex returns, so
// a block that was read can be written to another database by changing its handle, provided its
// buffer holds all the data.
SyncResult SyncWriteResourceRec(HandheldRecordBlock* res) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (res == nullptr) return SR_BAD_PARAM;
  res->reserved = 0;
  CWriteResourceRequest request(res->handle, res->recordId, res->index,
                                DataRef(res->buffer, res->dataSize));
  CSyncResponse reply(kWriteResource);
  return ExchangeAndMap(*session, request, reply);
}

SyncResult SyncDeleteResourceRec(HandheldRecordBlock* res) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  if (res == nullptr) return SR_BAD_PARAM;
  res->reserved = 0;
  CDeleteResourceRequest request(res->handle, res->recordId, res->index);
  CSyncResponse reply(kDeleteResource);
  return ExchangeAndMap(*session, request, reply);
}

// The request constructor that takes only a handle stands for all resources; the longer form in
// SyncDeleteResourceRec names one by type and id.
SyncResult SyncDeleteAllResourceRec(uint8_t handle) {
  CSyncSession* session = CurrentSession();
  if (session == nullptr) return SR_NOT_INITIALIZED;
  CDeleteResourceRequest request(handle);
  CSyncResponse reply(kDeleteResource);
  return ExchangeAndMap(*session, request, reply);
}
