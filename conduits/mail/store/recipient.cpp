/*
 * Stores a recipient as three fields in one fixed order, and searches a list by type from a
 * position that the caller owns and advances.
 */
#include "conduits/mail/store/recipient.h"

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"

void CRecipient::Serialize(platform::ArchiveWriter& out) const {
  out.PutI32(type);
  out.PutText(name);
  out.PutText(address);
}

bool CRecipient::Serialize(platform::ArchiveReader& in) {
  // Stops at the first read that fails, so earlier fields may already be overwritten.
  return in.GetI32(type) && in.GetText(name) && in.GetText(address);
}

CRecipient* CRecipientMgr::NextRecipientOfType(int32_t* position, int32_t type) const {
  const int32_t count = GetCount();
  for (int32_t i = *position < 0 ? 0 : *position; i < count; ++i) {
    CRecipient* recipient = Lookup(i);
    if (recipient != nullptr && recipient->type == type) {
      *position = i;
      return recipient;
    }
  }
  *position = count;
  return nullptr;
}
