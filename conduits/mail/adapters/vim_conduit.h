// The VIM adapter: vim32.dll (vim32.so from the plug-in folder, or from the
// program folder that lotus.ini names for "notesvim32"), a session and the
// inbox container, the inbox walked in batches of ten references.
#pragma once

#include <array>
#include <string>

#include "conduits/mail/adapters/mail_library.h"
#include "conduits/mail/adapters/vim_conduit_base.h"
#include "suite/vim32/vim_records.h"

inline constexpr uint16_t kVimBatch = 10;
inline constexpr size_t kVimTextChunk = 8192;

class CVimConduit : public CVimConduitBase {
 public:
  CVimConduit(ConduitCallback callback, const ConduitRunInfo* info,
              HLANG languageLibrary = nullptr);
  ~CVimConduit() override;

  int32_t SendMail(CMessage& message) override;
  int32_t FindNextMail() override;
  int32_t DeleteMail() override;
  int32_t MarkMailRead() override;
  int32_t ReadMail() override;
  int32_t ResolveRecipient(const std::string& name, std::string& outName,
                           std::string& outAddress) override;
  int32_t HasStableMailIds() override { return 0; }
  int32_t BuildOutgoingMail(CMessage& message) override;
  int32_t ConvertIncomingMail(CMessage& message) override;
  int32_t LogonMailSystem() override;
  int32_t LogoffMailSystem() override;

  bool LibraryLoaded() const { return library_.loaded(); }
  uint32_t Session() const { return session_; }
  // The folder of the library that the last logon loaded.
  const std::string& LibraryPath() const { return libraryPath_; }

  // The address-book look-up: 0 and the record filled, or -1.
  int32_t LookUpAddress(const std::string& text, VimRecipient& record);

 private:
  bool IsNotes();
  int32_t OpenSession();
  VimRef Current() const;
  static void PrepareRecipient(VimRecipient& record);

  MailLibrary library_;
  std::string libraryPath_;
  uint32_t session_ = 0;
  uint32_t message_ = 0;
  uint32_t container_ = 0;
  VimRef position_{};
  uint16_t batchCount_ = 0;
  uint16_t more_ = 0;
  std::array<VimRef, kVimBatch> references_{};
  std::array<uint16_t, kVimBatch> unread_{};
  std::array<VimAttrDesc, 2> descriptors_{};
  uint16_t batchIndex_ = 0;
};
