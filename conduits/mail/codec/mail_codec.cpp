#include "conduits/mail/codec/mail_codec.h"

int32_t CMailRecordCodec::UnpackMailRecord(CFilter& /*filter*/, CMessage& /*message*/,
                                           const HandheldRecordBlock& /*block*/) {
  return -1;
}

int32_t CMailRecordCodec::PackMailRecord(CFilter& /*filter*/, CMessage& /*message*/,
                                         HandheldRecordBlock& /*block*/) {
  return -1;
}

int32_t CMailRecordCodec::ReadFilterPreference(CFilter& /*filter*/,
                                               const PreferenceBlock& /*block*/) {
  return -1;
}

std::string& CMailRecordCodec::ReadSignaturePreference(std::string& out,
                                                       const PreferenceBlock& /*block*/) {
  out.clear();
  return out;
}
