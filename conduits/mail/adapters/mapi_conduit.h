// The 32-bit simple-MAPI adapter: Mapi32.dll (Mapi32.so from the plug-in
// folder), loaded at logon and freed at logoff.
#pragma once

#include "conduits/mail/adapters/mail_library.h"
#include "conduits/mail/adapters/mapi_conduit_base.h"

class CMapiConduit : public CMapiConduitBase {
 public:
  static constexpr const char* kLibraryName = "Mapi32.dll";

  CMapiConduit(ConduitCallback callback, const ConduitRunInfo* info,
               HLANG languageLibrary = nullptr);
  ~CMapiConduit() override;

  int32_t SendMail(CMessage& message) override;
  int32_t FindNextMail() override;
  int32_t DeleteMail() override;
  int32_t MarkMailRead() override;
  int32_t ReadMail() override;
  int32_t FreeReadMail() override;
  int32_t ResolveRecipient(const std::string& name, std::string& outName,
                           std::string& outAddress) override;
  int32_t LogonMailSystem() override;
  int32_t LogoffMailSystem() override;

  bool LibraryLoaded() const { return library_.loaded(); }
  uint32_t Session() const { return session_; }

 protected:
  std::string LogonAccount() override;

 private:
  // MAPIReadMail of the current id into the read-message pointer.
  uint32_t ReadCurrent(uint32_t flags);

  MailLibrary library_;
};
