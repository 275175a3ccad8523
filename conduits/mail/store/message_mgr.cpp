#include "conduits/mail/store/message_mgr.h"

int32_t CMessageMgr::Load(const std::string& /*path*/) {
  return kMessageStoreMissing;
}

int32_t CMessageMgr::Save(const std::string& /*path*/) {
  return kMessageStoreNotWritten;
}

int32_t CMessageMgr::FindByRecordId(uint32_t /*recordId*/, CMessage** message) const {
  *message = nullptr;
  return -1;
}

CMessage* CMessageMgr::FindByDesktopId(const std::string& /*desktopId*/) const {
  return nullptr;
}

CMessage* CMessageMgr::FindByDateAndSubject(const CMessage& /*message*/) const {
  return nullptr;
}

CMessage* CMessageMgr::FindByContent(const CMessage& /*message*/) const {
  return nullptr;
}

int32_t CMessageMgr::Replace(int32_t index, std::unique_ptr<CMessage> message) {
  return ReplaceAt(index, std::move(message)) ? 1 : 0;
}
