/*
 * Writes the argument bytes of three requests; the bytes each WriteArgument puts out must add up
 * to its class's ArgumentLength.
 */
#include "synclib/core/requests.h"

#include <initializer_list>

namespace dbrelay {

void CWriteUserInfoRequest::WriteArgument(PacketWriter& out) const {
  uint8_t date[kHandheldDateSize];
  PutHandheldDate(date, lastSync_);
  out.U32(userId_).U32(viewerId_).U32(pcId_).Bytes(date, sizeof date);
  // The length byte counts the NUL: a 3-character name sends 4, then three characters and the
  // zero, 26 bytes in all.
  out.U8(0xFF).U8(static_cast<uint8_t>(nameLength_ + 1)).Bytes(name_, nameLength_).U8(0);
}

void CSetSysDateTimeRequest::WriteArgument(PacketWriter& out) const {
  uint8_t date[kHandheldDateSize];
  PutHandheldDate(date, date_);
  out.Bytes(date, sizeof date);
}

void CWriteNetSyncInfoRequest::WriteArgument(PacketWriter& out) const {
  out.U8(flags_).U8(ferrylink_).Skip(16);
  out.U16(static_cast<uint16_t>(host_.Sent()))
      .U16(static_cast<uint16_t>(address_.Sent()))
      .U16(static_cast<uint16_t>(mask_.Sent()));
  for (const Text* text : {&host_, &address_, &mask_}) {
    if (text->present) out.Bytes(text->text, text->length).U8(0);
  }
}

}  // namespace dbrelay
