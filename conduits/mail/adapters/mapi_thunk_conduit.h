// The 16-bit simple-MAPI adapter: every operation is a command through the
// thunk procedure that registering mapibr16 gave the plug-in (null when it
// is not registered: each command then fails with kMailNotAvailable).
#pragma once

#include "conduits/mail/adapters/mapi_conduit_base.h"
#include "suite/mapibr16/thunk_commands.h"

class CMapiThunkConduit : public CMapiConduitBase {
 public:
  CMapiThunkConduit(ConduitCallback callback, const ConduitRunInfo* info, thunk::ThunkProc proc,
                    HLANG languageLibrary = nullptr);
  ~CMapiThunkConduit() override;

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

 protected:
  std::string LogonAccount() override;

 private:
  // One command; translated lists the cells that hold addresses.
  int32_t Command(thunk::Command command, void* cells, std::initializer_list<void*> translated);
  int32_t ReadCurrent(uint32_t flags);

  thunk::ThunkProc proc_;
};
