/*
 * Runs a mail session through simple MAPI functions looked up by name in a library loaded at
 * logon. Logon yields the session number that later calls pass on, and logoff ends the session and
 * frees the library. Finding, reading and deleting work on the current desktop id kept by the base
 * class: FindNextMail moves it on, the others act on it. A missing function takes the same path as
 * a failed call, with kMailNotAvailable as its result.
 */
#include "conduits/mail/adapters/mapi_conduit.h"

#include <cstring>
#include <memory>

#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"
#include "synclib/sync_api.h"

namespace {

constexpr uint16_t kYieldCycles = 100;
constexpr uint32_t kLogonFlags = mapi::kLogonNewSession | mapi::kForceDownload;

}  // namespace

CMapiConduit::CMapiConduit(ConduitCallback callback, const ConduitRunInfo* info,
                           HLANG languageLibrary)
    : CMapiConduitBase(callback, info, languageLibrary) {}

CMapiConduit::~CMapiConduit() = default;

std::string CMapiConduit::LogonAccount() {
  return MailSettings().GetProfile();
}

int32_t CMapiConduit::LogonMailSystem() {
  // A loaded library stands for an open session, because a failed logon frees it again. A second
  // logon therefore opens no second session.
  if (library_.loaded()) return 0;
  int32_t result = kMailNotAvailable;
  if (library_.Load(kLibraryName)) {
    if (auto logon = library_.Function<mapi::LogonFn>("MAPILogon")) {
      SyncYieldCycles(kYieldCycles);
      const std::string profile = MailSettings().GetProfile();
      const std::string password = MailSettings().GetPassword();
      result = static_cast<int32_t>(
          logon(0, profile.c_str(), password.c_str(), kLogonFlags, 0, &session_));
      SyncYieldCycles(kYieldCycles);
    }
  }
  if (result != 0) {
    // A library that did not log on is not kept: the next logon loads it afresh.
    library_.Free();
    session_ = 0;
    LogMailSystemError(mail_text::kLogonFailed, nullptr);
  }
  return result;
}

int32_t CMapiConduit::LogoffMailSystem() {
  int32_t result = kMailNotAvailable;
  auto logoff = library_.Function<mapi::LogoffFn>("MAPILogoff");
  // The call must come before the library is freed. Without a session it is left out and
  // kMailNotAvailable is reported; the library and session number are dropped either way.
  if (logoff != nullptr && session_ != 0) result = static_cast<int32_t>(logoff(session_, 0, 0, 0));
  library_.Free();
  session_ = 0;
  if (result != 0) LogMailSystemError(mail_text::kLogoffFailed, nullptr);
  return result;
}

int32_t CMapiConduit::SendMail(CMessage& message) {
  // Building resolves the recipients through this same library, so the logon must come first. The
  // built message points to texts the base class holds, so they are freed only after the send has
  // returned.
  BuildOutgoingMail(message);
  int32_t result = kMailNotAvailable;
  if (auto send = library_.Function<mapi::SendMailFn>("MAPISendMail")) {
    result = static_cast<int32_t>(send(session_, 0, &outgoing_, 0, 0));
  }
  FreeOutgoingMail();
  if (result != 0) LogMailSystemError(mail_text::kSendFailed, &message);
  return result;
}

int32_t CMapiConduit::FindNextMail() {
  int32_t result = kMailNotAvailable;
  char found[kMapiIdBuffer] = {};
  if (auto next = library_.Function<mapi::FindNextFn>("MAPIFindNext")) {
    // The current id is the seed, and an empty one asks for the first message. TakeFoundId then
    // stores the id found, so repeated calls walk through the mailbox.
    const std::string seed = CurrentDesktopId();
    result =
        static_cast<int32_t>(next(session_, 0, nullptr, seed.c_str(), mapi::kLongMsgId, 0, found));
  }
  return TakeFoundId(result, found);
}

int32_t CMapiConduit::DeleteMail() {
  int32_t result = kMailNotAvailable;
  if (auto erase = library_.Function<mapi::DeleteMailFn>("MAPIDeleteMail")) {
    result = static_cast<int32_t>(erase(session_, 0, CurrentDesktopId().c_str(), 0, 0));
  }
  if (result != 0) LogMailSystemError(mail_text::kDeleteFailed, CurrentMessage());
  return result;
}

uint32_t CMapiConduit::ReadCurrent(uint32_t flags) {
  auto read = library_.Function<mapi::ReadMailFn>("MAPIReadMail");
  if (read == nullptr) return kMailNotAvailable;
  MapiMessage* message = nullptr;
  const uint32_t result = read(session_, 0, CurrentDesktopId().c_str(), flags, 0, &message);
  if (result == 0) {
    // The buffer belongs to the mail library and must go back through FreeReadMail. A failed read
    // leaves both fields as they were.
    read_ = message;
    readEnvelopeOnly_ = (flags & mapi::kEnvelopeOnly) != 0;
  }
  return result;
}

int32_t CMapiConduit::MarkMailRead() {
  if (CurrentDesktopId().empty()) return 0;
  // Envelope only and without peeking: the mail system marks it read.
  const int32_t result = static_cast<int32_t>(ReadCurrent(mapi::kEnvelopeOnly));
  if (result != 0) {
    LogMailSystemError(mail_text::kMarkReadFailed, CurrentMessage());
    return result;
  }
  // A failure to free is logged there, but the message is marked all the same, so the result stays
  // 0.
  FreeReadMail();
  return 0;
}

int32_t CMapiConduit::ReadMail() {
  // Peeking fetches the message without marking it read; MarkMailRead does that separately.
  return TakeReadMail(static_cast<int32_t>(ReadCurrent(mapi::kPeek)));
}

int32_t CMapiConduit::FreeReadMail() {
  // The attachment paths lie inside the buffer, so the files must be deleted before it is
  // released.
  DeleteReadAttachments();
  int32_t result = kMailNotAvailable;
  if (auto release = library_.Function<mapi::FreeBufferFn>("MAPIFreeBuffer")) {
    result = static_cast<int32_t>(release(read_));
  }
  // The pointer is dropped even when the release failed, so the buffer cannot be released twice.
  read_ = nullptr;
  readEnvelopeOnly_ = false;
  if (result != 0) LogMailSystemError(mail_text::kFreeFailed, nullptr);
  return result;
}

int32_t CMapiConduit::ResolveRecipient(const std::string& name, std::string& outName,
                                       std::string& outAddress) {
  // BuildOutgoingMail takes a null here as not resolved, so a result from the previous name must
  // not remain.
  resolved_ = nullptr;
  const std::string text = ResolvableName(name);
  auto resolve = library_.Function<mapi::ResolveNameFn>("MAPIResolveName");
  if (resolve == nullptr) return kMailNotAvailable;
  int32_t result = static_cast<int32_t>(resolve(session_, 0, text.c_str(), 0, 0, &resolved_));
  if (resolved_ != nullptr) {
    // Both texts are copied out before the buffer is released. After that the pointer is just a
    // mark that the name was resolved and must not be read through.
    outAddress = OutsideText(resolved_->address, 1024);
    outName = CleanResolvedName(OutsideText(resolved_->name, 1024));
    auto release = library_.Function<mapi::FreeBufferFn>("MAPIFreeBuffer");
    result = release != nullptr ? static_cast<int32_t>(release(resolved_)) : kMailNotAvailable;
  }
  return result;
}
