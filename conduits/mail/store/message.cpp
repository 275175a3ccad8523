#include "conduits/mail/store/message.h"

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"

void CMessage::Serialize(platform::ArchiveWriter& /*out*/) const {}

bool CMessage::Serialize(platform::ArchiveReader& /*in*/) {
  return false;
}
