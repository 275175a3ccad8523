/*
 * Puts C-style mail calls on top of mailsys sessions. Logon stores a session under a number, and
 * the calls that follow look it up by that number under one mutex, copy the caller's texts with a
 * bound and turn the resulting status into a return code. Results of ReadMail and ResolveName live
 * in a Buffer, registered by the address the caller receives, until FreeBuffer drops it.
 */
#include "suite/mapi32/mapi_core.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "suite/mailsys/mail_types.h"
#include "suite/mailsys/session.h"

namespace mapi {
namespace {

constexpr size_t kMaxCallerText = size_t{1} << 20;
constexpr uint32_t kMaxRecipients = 1000;

// What one read or resolution handed out, kept whole until FreeBuffer.
struct Buffer {
  // A deque, because push_back leaves existing elements where they are. In a vector, growth would
  // move short strings and break the pointers already given out.
  std::deque<std::string> texts;
  MapiMessage message{};
  MapiRecipDesc single{};
  std::vector<MapiRecipDesc> recips;
  std::vector<MapiFileDesc> files;
  mailsys::MailMessage read;  // its private attachment copies
  // Numbers start at 1, so 0 means no session. Buffers from ResolveName keep it, as they have no
  // attachments to release.
  uint32_t session = 0;

  char* Keep(std::string text) {
    texts.push_back(std::move(text));
    return texts.back().data();
  }
};

// Guards the two maps and the counter. It is held through whole operations, so calls on different
// sessions also wait for each other.
std::mutex gMutex;
std::map<uint32_t, std::unique_ptr<mailsys::Session>> gSessions;
std::map<void*, std::unique_ptr<Buffer>> gBuffers;
uint32_t gNextSession = 1;

// An injected fault passes its own code through unchanged. The switch has no default, so the
// compiler can warn when a new Error value is not handled; the final return covers values outside
// the enum.
uint32_t CodeOf(const mailsys::Status& s) {
  using mailsys::Error;
  switch (s.error) {
    case Error::kNone:
      return kSuccess;
    case Error::kFault:
      return s.faultCode;
    case Error::kNoAccount:
    case Error::kBadPassword:
    case Error::kAccountsFileUnsafe:
      return kLoginFailure;
    case Error::kNoMessage:
    case Error::kBadId:
    case Error::kBadMessage:
      return kInvalidMessage;
    case Error::kUnknownRecipient:
      return kUnknownRecipient;
    case Error::kAmbiguousRecipient:
      return kAmbiguousRecipient;
    case Error::kNoMoreMessages:
      return kNoMessages;
    case Error::kIo:
    case Error::kSendFailed:
      return kFailure;
  }
  return kFailure;
}

// The caller must hold gMutex and use the pointer only while holding it, since Logoff destroys the
// session.
mailsys::Session* Find(uint32_t session) {
  auto it = gSessions.find(session);
  return it == gSessions.end() ? nullptr : it->second.get();
}

// strnlen stops at the limit, so a text without a terminating NUL is cut there and not read
// further. Null becomes an empty string.
std::string Bounded(const char* text, size_t limit = kMaxCallerText) {
  return text ? std::string(text, strnlen(text, limit)) : std::string();
}

std::string WithoutScheme(std::string address) {
  if (address.size() > 5 && strncasecmp(address.c_str(), "SMTP:", 5) == 0) address.erase(0, 5);
  return address;
}

// Empty texts become null pointers. The others are copied into b, so r is valid only as long as
// that Buffer.
void Describe(Buffer& b, MapiRecipDesc& r, uint32_t cls, const std::string& name,
              const std::string& address) {
  r = MapiRecipDesc{};
  r.recipClass = cls;
  r.name = name.empty() ? nullptr : b.Keep(name);
  r.address = address.empty() ? nullptr : b.Keep(address);
}

// key points into the Buffer itself. Moving the unique_ptr doesn't move the object, so the address
// stays right and also identifies the Buffer later.
void* Hand(std::unique_ptr<Buffer> b, void* key) {
  gBuffers[key] = std::move(b);
  return key;
}

}  // namespace

// Writes local time, such as "1998/03/05 09:07". A time of 0 means no date and gives an empty
// text.
void FormatDate(int64_t time, char out[80]) {
  out[0] = '\0';
  time_t t = static_cast<time_t>(time);
  tm local{};
  if (time == 0 || !localtime_r(&t, &local)) return;
  snprintf(out, 80, "%d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min);
}

int64_t ParseDate(const char* text) {
  int y, mo, d, h, mi;
  char tail;
  // The extra %c catches anything after the minutes: "1998/03/05 09:07x" fills six fields and is
  // refused, as exactly five are wanted.
  if (!text || sscanf(text, "%4d/%2d/%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return 0;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || y < 1970) return 0;
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  // -1 lets mktime work out whether summer time applies on that date; a fixed 0 would shift summer
  // dates by an hour.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

uint32_t Logon(const char* profile, const char* password, uint32_t* session) {
  if (!session) return kFailure;
  std::unique_ptr<mailsys::Session> s;
  mailsys::Status st = mailsys::Session::Logon(Bounded(profile, 1024), Bounded(password, 1024), s);
  if (!st.ok()) {
    if (!st.detail.empty() && st.error != mailsys::Error::kFault) {
      fprintf(stderr, "tandry mail: %s\n", st.detail.c_str());
    }
    return CodeOf(st);
  }
  // The lock is taken only after the session is open, so reading the accounts file doesn't hold up
  // other callers.
  std::lock_guard lock(gMutex);
  *session = gNextSession++;
  gSessions[*session] = std::move(s);
  return kSuccess;
}

uint32_t Logoff(uint32_t session) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  mailsys::Status st = s->Logoff();
  // A failed logoff leaves the session in the table, so its number stays valid and the caller can
  // try again.
  if (!st.ok()) return CodeOf(st);
  gSessions.erase(session);
  return kSuccess;
}

uint32_t SendMail(uint32_t session, const MapiMessage* message) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  if (!message) return kInvalidMessage;
  // Checked before the array is touched: a count without an array or above 1000 is refused.
  if (message->recipCount > kMaxRecipients || (message->recipCount && !message->recips)) {
    return kInvalidRecips;
  }
  mailsys::OutgoingMail mail;
  mail.subject = Bounded(message->subject, mailsys::kMaxSubjectBytes);
  mail.body = Bounded(message->noteText);
  mail.date =
      ParseDate(message->dateReceived ? Bounded(message->dateReceived, 79).c_str() : nullptr);
  mail.conversationId = Bounded(message->conversationId, mailsys::kMaxConversationIdBytes);
  mail.receiptRequested = message->flags & kReceiptRequested;
  for (uint32_t i = 0; i < message->recipCount; ++i) {
    const MapiRecipDesc& r = message->recips[i];
    // Other classes, such as an originator, are skipped without an error. If nobody remains, the
    // call ends with kInvalidRecips.
    if (r.recipClass < kTo || r.recipClass > kBcc) continue;
    mailsys::Recipient out;
    out.kind = static_cast<mailsys::RecipientKind>(r.recipClass);
    out.name = Bounded(r.name, mailsys::kMaxNameBytes);
    out.address = WithoutScheme(Bounded(r.address, mailsys::kMaxAddressBytes));
    // Some callers put the address in the name field; a name with '@' is then used as the address.
    if (out.address.empty() && out.name.find('@') != std::string::npos) out.address = out.name;
    if (out.address.find('@') == std::string::npos) {
      mailsys::Address found;
      mailsys::Status st = s->ResolveName(out.address.empty() ? out.name : out.address, found);
      // One name that can't be resolved stops the whole mail before anything is sent. Here an
      // ambiguous name is also reported as unknown.
      if (!st.ok()) return st.error == mailsys::Error::kFault ? st.faultCode : kUnknownRecipient;
      out.address = found.address;
      if (out.name.empty()) out.name = found.name;
    }
    mail.recipients.push_back(std::move(out));
  }
  if (mail.recipients.empty()) return kInvalidRecips;
  return CodeOf(s->Send(mail));
}

uint32_t FindNext(uint32_t session, const char* seedId, uint32_t flags, char* messageId) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  if (!messageId) return kFailure;
  size_t room = flags & kLongMsgId ? kLongIdBuffer : kShortIdBuffer;
  std::string id;
  // One byte of the buffer is kept for the NUL. Longer ids are skipped by NextMessage, so the
  // memcpy below fits.
  mailsys::Status st = s->NextMessage(Bounded(seedId, kLongIdBuffer), room - 1, id);
  if (!st.ok()) return CodeOf(st);
  memcpy(messageId, id.c_str(), id.size() + 1);
  return kSuccess;
}

uint32_t ReadMail(uint32_t session, const char* messageId, uint32_t flags, MapiMessage** message) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  if (!message || !messageId) return kInvalidMessage;
  mailsys::ReadOptions options;
  options.envelopeOnly = flags & kEnvelopeOnly;
  options.peek = flags & kPeek;
  options.copyAttachments = !(flags & kSuppressAttach);
  // Read fills the Buffer directly, so the attachment list stays with the block and FreeBuffer can
  // release the copies. On failure the Buffer is dropped and *message is left alone.
  auto b = std::make_unique<Buffer>();
  mailsys::Status st = s->Read(Bounded(messageId, kLongIdBuffer), options, b->read);
  if (!st.ok()) return CodeOf(st);
  const mailsys::MailMessage& m = b->read;
  MapiMessage& out = b->message;
  out.subject = b->Keep(m.subject);
  out.noteText = b->Keep(m.body);
  char date[80];
  FormatDate(m.date, date);
  out.dateReceived = b->Keep(date);
  out.conversationId = b->Keep(m.conversationId);
  out.flags = (m.unread ? kUnread : 0) | (m.receiptRequested ? kReceiptRequested : 0);
  if (!m.from.address.empty() || !m.from.name.empty()) {
    Describe(*b, b->single, kOriginator, m.from.name, m.from.address);
    out.originator = &b->single;
  }
  // Sized once before it is filled, so that the address taken below stays valid.
  b->recips.resize(m.recipients.size());
  for (size_t i = 0; i < m.recipients.size(); ++i) {
    const mailsys::Recipient& r = m.recipients[i];
    Describe(*b, b->recips[i], static_cast<uint32_t>(r.kind), r.name, r.address);
  }
  out.recipCount = static_cast<uint32_t>(b->recips.size());
  out.recips = b->recips.empty() ? nullptr : b->recips.data();
  for (const mailsys::Attachment& a : m.attachments) {
    if (a.path.empty()) continue;
    MapiFileDesc f{};
    f.position = 0xFFFFFFFF;
    f.pathName = b->Keep(a.path);
    f.fileName = b->Keep(a.fileName);
    b->files.push_back(f);
  }
  out.fileCount = static_cast<uint32_t>(b->files.size());
  // Taken after the last push_back, because a growing vector moves its elements.
  out.files = b->files.empty() ? nullptr : b->files.data();
  b->session = session;
  *message = static_cast<MapiMessage*>(Hand(std::move(b), &out));  // out lives in *b
  return kSuccess;
}

uint32_t DeleteMail(uint32_t session, const char* messageId) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  if (!messageId) return kInvalidMessage;
  return CodeOf(s->Trash(Bounded(messageId, kLongIdBuffer)));
}

uint32_t ResolveName(uint32_t session, const char* name, MapiRecipDesc** recip) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = Find(session);
  if (!s) return kInvalidSession;
  if (!recip || !name) return kFailure;
  mailsys::Address found;
  mailsys::Status st = s->ResolveName(Bounded(name, 1024), found);
  if (!st.ok()) return CodeOf(st);
  auto b = std::make_unique<Buffer>();
  // A book entry without a name shows its address as the name, so the caller has something to
  // display.
  Describe(*b, b->single, kTo, found.name.empty() ? found.address : found.name, found.address);
  MapiRecipDesc* key = &b->single;
  *recip = static_cast<MapiRecipDesc*>(Hand(std::move(b), key));
  return kSuccess;
}

uint32_t FreeBuffer(void* memory) {
  if (!memory) return kSuccess;
  std::lock_guard lock(gMutex);
  auto it = gBuffers.find(memory);
  if (it == gBuffers.end()) return kFailure;  // not ours: never freed
  // The copies are released before erase destroys the list of their paths. If the session has
  // already logged off, only the memory is freed.
  if (mailsys::Session* s = Find(it->second->session)) s->ReleaseAttachments(it->second->read);
  gBuffers.erase(it);
  return kSuccess;
}

}  // namespace mapi
