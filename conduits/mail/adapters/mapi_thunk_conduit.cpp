/*
 * Turns each mail operation into one command to a thunk procedure: a method fills a block of cells
 * on its stack, passes it through Command, then logs a failure or hands the answer to the base
 * class. The constructor tells the procedure to start and the destructor tells it to end, so the
 * procedure must outlive the adapter. A successful read leaves the mail system's message in read_
 * until FreeReadMail gives it back.
 */
#include "conduits/mail/adapters/mapi_thunk_conduit.h"

#include <cstring>
#include <memory>
#include <vector>

#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"

CMapiThunkConduit::CMapiThunkConduit(ConduitCallback callback, const ConduitRunInfo* info,
                                     thunk::ThunkProc proc, HLANG languageLibrary)
    : CMapiConduitBase(callback, info, languageLibrary), proc_(proc) {
  if (proc_ != nullptr) {
    thunk::InitCells cells{1};
    proc_(&cells, thunk::kInit, nullptr);
  }
}

CMapiThunkConduit::~CMapiThunkConduit() {
  if (proc_ != nullptr) proc_(nullptr, thunk::kTerm, nullptr);
}

// The procedure gets no count of the translated cells, so a null ends the list. A command without
// cells passes no list at all.
int32_t CMapiThunkConduit::Command(thunk::Command command, void* cells,
                                   std::initializer_list<void*> translated) {
  if (proc_ == nullptr) return kMailNotAvailable;
  std::vector<void*> list(translated);
  list.push_back(nullptr);
  return static_cast<int32_t>(proc_(cells, command, cells != nullptr ? list.data() : nullptr));
}

std::string CMapiThunkConduit::LogonAccount() {
  return MailSettings().GetUserAccount();
}

int32_t CMapiThunkConduit::LogonMailSystem() {
  const std::string account = MailSettings().GetUserAccount();
  const std::string password = MailSettings().GetPassword();
  // The cells hold bare pointers into the two strings, which must therefore live until the command
  // returns.
  thunk::LogonCells cells{account.c_str(), password.c_str()};
  const int32_t result = Command(thunk::kLogon, &cells, {&cells.account, &cells.password});
  if (result != 0) LogMailSystemError(mail_text::kLogonFailed, nullptr);
  return result;
}

int32_t CMapiThunkConduit::LogoffMailSystem() {
  const int32_t result = Command(thunk::kLogoff, nullptr, {});
  if (result != 0) LogMailSystemError(mail_text::kLogoffFailed, nullptr);
  return result;
}

int32_t CMapiThunkConduit::SendMail(CMessage& message) {
  BuildOutgoingMail(message);
  MapiMessage* outgoing = &outgoing_;
  thunk::SendCells cells{&outgoing};
  const int32_t result = Command(thunk::kSend, &cells, {&cells.message});
  // The outgoing message is given back whether or not the send worked; the error line needs just
  // the CMessage.
  FreeOutgoingMail();
  if (result != 0) LogMailSystemError(mail_text::kSendFailed, &message);
  return result;
}

int32_t CMapiThunkConduit::FindNextMail() {
  char found[kMapiIdBuffer] = {};
  // An empty id starts the search at the first message, any other one continues after it.
  const std::string seed = CurrentDesktopId();
  thunk::FindNextCells cells{seed.c_str(), found, mapi::kLongMsgId};
  const int32_t result = Command(thunk::kFindNext, &cells, {&cells.seed, &cells.found});
  return TakeFoundId(result, found);
}

int32_t CMapiThunkConduit::DeleteMail() {
  const std::string id = CurrentDesktopId();
  thunk::DeleteCells cells{id.c_str()};
  const int32_t result = Command(thunk::kDelete, &cells, {&cells.id});
  if (result != 0) LogMailSystemError(mail_text::kDeleteFailed, CurrentMessage());
  return result;
}

int32_t CMapiThunkConduit::ReadCurrent(uint32_t flags) {
  const std::string id = CurrentDesktopId();
  MapiMessage* message = nullptr;
  thunk::ReadCells cells{id.c_str(), &message, flags};
  const int32_t result = Command(thunk::kRead, &cells, {&cells.id, &cells.message});
  // A failed read leaves read_ and its envelope mark as they were, so the two stay in step for
  // DeleteReadAttachments.
  if (result == 0) {
    read_ = message;
    readEnvelopeOnly_ = (flags & mapi::kEnvelopeOnly) != 0;
  }
  return result;
}

int32_t CMapiThunkConduit::MarkMailRead() {
  // A read without kPeek is what marks the message; asking for the envelope alone avoids fetching
  // the rest. ReadMail passes kPeek and so leaves it unread.
  const int32_t result = ReadCurrent(mapi::kEnvelopeOnly);
  if (result != 0) {
    LogMailSystemError(mail_text::kMarkReadFailed, CurrentMessage());
    return result;
  }
  FreeReadMail();
  return 0;
}

int32_t CMapiThunkConduit::ReadMail() {
  return TakeReadMail(ReadCurrent(mapi::kPeek));
}

int32_t CMapiThunkConduit::FreeReadMail() {
  // The attachment paths lie in the read message, so the copies must go before it is freed.
  DeleteReadAttachments();
  thunk::FreeCells cells{reinterpret_cast<void**>(&read_), 0};
  const int32_t result = Command(thunk::kFree, &cells, {&cells.pointer});
  read_ = nullptr;
  readEnvelopeOnly_ = false;
  if (result != 0) LogMailSystemError(mail_text::kFreeFailed, nullptr);
  return result;
}

int32_t CMapiThunkConduit::ResolveRecipient(const std::string& name, std::string& outName,
                                            std::string& outAddress) {
  // The pointer of an earlier resolution stays set after its release; clearing it keeps a failed
  // command from using it again.
  resolved_ = nullptr;
  const std::string text = ResolvableName(name);
  thunk::ResolveCells cells{text.c_str(), &resolved_};
  int32_t result = Command(thunk::kResolve, &cells, {&cells.name, &cells.recip});
  if (resolved_ != nullptr) {
    // Both texts are copied before the release below. A text that is missing leaves the caller's
    // string unchanged.
    if (resolved_->address != nullptr) outAddress = OutsideText(resolved_->address, 1024);
    if (resolved_->name != nullptr) {
      outName = CleanResolvedName(OutsideText(resolved_->name, 1024));
    }
    thunk::FreeCells release{reinterpret_cast<void**>(&resolved_), 1};
    result = Command(thunk::kFree, &release, {&release.pointer});
  }
  return result;
}
