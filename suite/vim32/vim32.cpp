// vim32.so: the VIM functions by their names over the mail provider.
#include <strings.h>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "suite/mailsys/address_book.h"
#include "suite/mailsys/faults.h"
#include "suite/mailsys/mail_types.h"
#include "suite/mailsys/session.h"
#include "suite/vim32/vim_core.h"

// Exports a C mail interface whose callers hold only numeric handles, while the sessions,
// containers, messages, items and address books behind them live in maps here. A call takes the
// one mutex, finds its handle, asks the mail session it belongs to, and turns the provider's
// status into one of the interface's codes. VIMInitialize must come before VIMOpenSession, which
// yields the session handle that containers, new messages and address books are opened from.
// Listing calls work in batches: the caller keeps a position, passes it back, and stops when the
// "more" flag is 0.
#define VIM32_API extern "C" __attribute__((visibility("default")))

namespace vim {
namespace {

constexpr char kBookName[] = "Personal Address Book";
constexpr size_t kMaxCallerText = size_t{1} << 20;

// An open view of a session's inbox. It names the session by handle, not by pointer, so a closed
// session is found missing instead of dangling.
struct Container {
  uint32_t session = 0;
  // Only ids are kept, in listing order, so mail that arrives or leaves between batches cannot
  // shift the positions a caller holds.
  std::vector<std::string> walk;  // the inbox when the walk began
  // Copied into word1 of each position handed out. It is 0 until the first listing, while real
  // walks are numbered from 1.
  uint32_t walkNumber = 0;
};

// One table serves both directions: outgoing false means read is filled and mail unused, true the
// reverse. Each function checks the flag first, so a received message cannot be edited or sent and
// a draft cannot be read back.
struct Message {
  uint32_t session = 0;
  bool outgoing = false;
  mailsys::MailMessage read;
  mailsys::OutgoingMail mail;
};

// Owns a copy of the text, so reading can go on after the message itself is closed. The offset at
// never passes text.size(), because each read adds no more than what is left.
struct Item {
  std::string text;
  size_t at = 0;
};

// A copy of the entries taken at opening. Entry references are indexes into it plus one, so they
// hold for as long as the book is open.
struct Book {
  std::vector<mailsys::Address> entries;
};

// Guards all the globals below. Pointers from Lookup and SessionOf are valid only while it is
// held, since another thread may erase the entry afterwards.
std::mutex gMutex;
bool gInitialized = false;
// Shared by every kind of object, so a message handle passed where a container is wanted is not
// found, rather than matching some unrelated container. Counting starts at 1, which leaves 0 free
// to mean no handle.
uint32_t gNextHandle = 1;
uint32_t gNextWalk = 1;
std::map<uint32_t, std::unique_ptr<mailsys::Session>> gSessions;
std::map<uint32_t, Container> gContainers;
std::map<uint32_t, Message> gMessages;
std::map<uint32_t, Item> gItems;
std::map<uint32_t, Book> gBooks;

// Returns null for an unknown handle, which callers turn into kBadParameter. It does not suit
// gSessions, whose values are unique_ptr; SessionOf does that job.
template <typename Map>
auto* Lookup(Map& map, uint32_t handle) {
  auto it = map.find(handle);
  return it == map.end() ? nullptr : &it->second;
}

mailsys::Session* SessionOf(uint32_t handle) {
  auto it = gSessions.find(handle);
  return it == gSessions.end() ? nullptr : it->second.get();
}

// Folds the provider's errors into the interface's smaller set. A fault carries its own code and
// passes through unchanged; an error not listed becomes kFailure.
Status StatusOf(const mailsys::Status& s) {
  using mailsys::Error;
  switch (s.error) {
    case Error::kNone:
      return kSuccess;
    case Error::kFault:
      return static_cast<Status>(s.faultCode);
    case Error::kNoAccount:
    case Error::kBadPassword:
    case Error::kAccountsFileUnsafe:
      return kLogonFailure;
    case Error::kNoMessage:
    case Error::kBadId:
    case Error::kNoMoreMessages:
      return kNoSuchObject;
    case Error::kUnknownRecipient:
      return kNotFound;
    case Error::kAmbiguousRecipient:
      return kAmbiguous;
    default:
      return kFailure;
  }
}

// Copies a caller's C string without reading past limit bytes, so a missing terminator cannot run
// the scan on without end. Longer text is cut silently and null gives an empty string.
std::string Bounded(const char* text, size_t limit = kMaxCallerText) {
  return text ? std::string(text, strnlen(text, limit)) : std::string();
}

// The inbox id a reference names, looked for afresh: another program may
// have moved or removed the message since.
std::optional<std::string> IdOf(const Container& c, VimRef ref) {
  // A null session ends the search here, so callers that get an id back may use
  // SessionOf(c.session) without another check while they hold the lock.
  mailsys::Session* s = SessionOf(c.session);
  if (!s) return std::nullopt;
  // References are one-way hashes, so the id is found by hashing each candidate again. The ids of
  // the current walk are tried first.
  for (const std::string& id : c.walk) {
    VimRef r = ReferenceOf(id);
    if (r.word0 == ref.word0 && r.word1 == ref.word1) return id;
  }
  // The live inbox covers references that are not from this walk, such as one the caller kept from
  // an earlier container.
  for (const auto& e : s->Inbox()) {
    VimRef r = ReferenceOf(e.id);
    if (r.word0 == ref.word0 && r.word1 == ref.word1) return e.id;
  }
  return std::nullopt;
}

void FillRecipient(VimRecipient& r, std::string_view name, std::string_view address) {
  // Clears the whole record first, so fields not set below and the bytes after each string reach
  // the caller as zeros.
  std::memset(&r, 0, sizeof r);
  r.entityType = kEntity;
  r.nameType = kNameType;
  r.addressType = kNameType;
  CopyBounded(r.name, sizeof r.name, name);
  CopyBounded(r.address, sizeof r.address, address);
}

// Writes a 16-bit attribute, or gives kBadParameter when the buffer is missing or under 2 bytes.
// memcpy is used because the caller's pointer may not be aligned for a uint16_t.
Status PutShort(const VimAttrDesc& d, uint16_t value) {
  if (d.size < 2 || !d.value) return kBadParameter;
  std::memcpy(d.value, &value, 2);
  return kSuccess;
}

// The reading counterpart of PutShort. A null or too short value reads as 0, so the caller cannot
// tell it from a stored zero.
uint16_t ShortOf(uint32_t size, const void* value) {
  uint16_t v = 0;
  if (value && size >= 2) std::memcpy(&v, value, 2);
  return v;
}

// The returned kind means something only when ok is true; for an unknown class kTo is just a
// filler.
mailsys::RecipientKind KindOfClass(uint32_t cls, bool& ok) {
  ok = true;
  if (cls == kClassTo) return mailsys::RecipientKind::kTo;
  if (cls == kClassCc) return mailsys::RecipientKind::kCc;
  if (cls == kClassBcc) return mailsys::RecipientKind::kBcc;
  ok = false;
  return mailsys::RecipientKind::kTo;
}

// "addr at Gateway" names the gateway the address goes through: the mail
// goes to addr itself. "Name <addr>" gives addr.
std::string InternetPart(std::string text) {
  size_t at = text.rfind(" at ");
  // Cuts only when an @ stands before the last " at ". So "a@b at Net" becomes "a@b", while a
  // plain name such as "Meet at Noon" has no @ and stays whole.
  if (at != std::string::npos && text.find('@') < at) text.resize(at);
  size_t open = text.rfind('<');
  // Without a "<", close takes npos from open and the text is left as it is; the same holds for a
  // "<" that is never closed.
  size_t close = open == std::string::npos ? open : text.find('>', open);
  if (close != std::string::npos) text = text.substr(open + 1, close - open - 1);
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  // Text of nothing but spaces gives an empty string, where b would be npos and substr would
  // throw.
  return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

}  // namespace

// Derives a fixed-size reference from an id of any length. It depends on the id alone, so the same
// message gets the same reference in every listing and IdOf can match it later.
VimRef ReferenceOf(std::string_view id) {
  uint64_t h = 1469598103934665603ull;
  // Going through unsigned char keeps bytes of 0x80 and up from being sign-extended, which would
  // change the hash between platforms with signed and unsigned char.
  for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // The low half goes to word0 and the high half to word1: 0x1122334455667788 gives 0x55667788 and
  // 0x11223344.
  VimRef r{static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)};
  if (r.word0 == 0 && r.word1 == 0) r.word0 = 1;  // 0, 0 means no message
  return r;
}

// Always terminates what it writes, cutting the text to size - 1 bytes: "Inbox" into 4 bytes gives
// "Inb". A null buffer or a size of 0 is skipped, which also keeps size - 1 from wrapping round.
void CopyBounded(char* out, size_t size, std::string_view text) {
  if (!out || size == 0) return;
  size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Packs local time into two words, one field per byte with the year in the top 16 bits. 15 March
// 2024, 13:45:30 gives date 0x07E8030F and time 0x0D2D1E00; the lowest byte of the time stays 0.
void PackDateTime(int64_t time, VimDateTime& out) {
  out = VimDateTime{};
  time_t t = static_cast<time_t>(time);
  tm local{};
  // Time 0 counts as no date, as does a time that localtime_r cannot convert; both words are then
  // all ones, which no real date packs to.
  if (time == 0 || !localtime_r(&t, &local)) {
    out.date = out.time = 0xFFFFFFFF;
    return;
  }
  out.date = static_cast<uint32_t>(local.tm_year + 1900) << 16 |
             static_cast<uint32_t>(local.tm_mon + 1) << 8 | static_cast<uint32_t>(local.tm_mday);
  out.time = static_cast<uint32_t>(local.tm_hour) << 24 |
             static_cast<uint32_t>(local.tm_min) << 16 | static_cast<uint32_t>(local.tm_sec) << 8;
}

}  // namespace vim

using namespace vim;

VIM32_API Status VIMInitialize() {
  std::lock_guard lock(gMutex);
  gInitialized = true;
  return kSuccess;
}

VIM32_API Status VIMTerminate() {
  std::lock_guard lock(gMutex);
  // Drops what depends on sessions before the sessions themselves. All handles given out so far
  // become unknown, and since the handle counter is not reset, old ones do not come back to life
  // after another VIMInitialize.
  gItems.clear();
  gMessages.clear();
  gBooks.clear();
  gContainers.clear();
  gSessions.clear();  // each session removes its private copies
  gInitialized = false;
  return kSuccess;
}

VIM32_API Status VIMQueryCapability(uint32_t capability, uint32_t size, void* value) {
  if (capability != kCapabilityVersion) return kNotSupported;
  if (size != 4 || !value) return kBadParameter;
  uint32_t version = 0x100;
  std::memcpy(value, &version, 4);
  return kSuccess;
}

// The two outputs are independent: CopyBounded skips a null or zero-sized buffer, so a caller may
// ask for the name alone.
VIM32_API Status VIMGetDefaultSessionInfo(uint32_t pathSize, char* path, uint32_t nameSize,
                                          char* name) {
  mailsys::Account a;
  if (!mailsys::FindAccount("", a).ok()) return kLogonFailure;
  CopyBounded(path, pathSize, "");
  CopyBounded(name, nameSize, a.name);
  return kSuccess;
}

// The path names no post office here: the account's own settings say where its mail is.
VIM32_API Status VIMOpenSession(const char*, const char* name, const char* password, uint32_t,
                                uint32_t, uint32_t* session) {
  if (!session) return kBadParameter;
  std::lock_guard lock(gMutex);
  if (!gInitialized) return kNotInitialized;
  std::unique_ptr<mailsys::Session> s;
  mailsys::Status st = mailsys::Session::Logon(Bounded(name, 1024), Bounded(password, 1024), s);
  if (!st.ok()) {
    // A status code cannot carry the provider's explanation, so it goes to stderr. Faults are left
    // out, as their code already reaches the caller.
    if (!st.detail.empty() && st.error != mailsys::Error::kFault) {
      fprintf(stderr, "tandry mail: %s\n", st.detail.c_str());
    }
    return StatusOf(st);
  }
  *session = gNextHandle++;
  gSessions[*session] = std::move(s);
  return kSuccess;
}

VIM32_API Status VIMCloseSession(uint32_t session) {
  std::lock_guard lock(gMutex);
  mailsys::Session* s = SessionOf(session);
  if (!s) return kBadParameter;
  // The logoff result is kept and returned, but the session is removed whatever it says; the
  // handle is dead after this call even on an error.
  Status result = StatusOf(s->Logoff());
  // Containers and messages must go with their session. VIMSendMessage and VIMSetMessageRecipient
  // use the message's session without a null check and rely on this.
  std::erase_if(gContainers, [&](const auto& c) { return c.second.session == session; });
  std::erase_if(gMessages, [&](const auto& m) { return m.second.session == session; });
  gSessions.erase(session);
  return result;
}

// A null or empty name means the inbox, the one container there is; "Inbox" matches in any letter
// case. No mail is listed yet: the walk stays empty until the first VIMEnumerateMessages.
VIM32_API Status VIMOpenMessageContainer(uint32_t session, const char* name, uint32_t* container) {
  if (!container) return kBadParameter;
  std::lock_guard lock(gMutex);
  if (!SessionOf(session)) return kBadParameter;
  if (name && *name && strcasecmp(name, "Inbox") != 0) return kNoSuchObject;
  *container = gNextHandle++;
  gContainers[*container].session = session;
  return kSuccess;
}

VIM32_API Status VIMCloseMessageContainer(uint32_t container) {
  std::lock_guard lock(gMutex);
  return gContainers.erase(container) ? kSuccess : kBadParameter;
}

// Lists messages in batches over a snapshot of ids. A position of 0, 0 starts a new walk; after
// that word0 is the next index and word1 the walk's number. With 5 messages and a count of 2, the
// batches hold 2, 2 and 1, word0 runs 2, 4, 5, and more is 1, 1, 0.
VIM32_API Status VIMEnumerateMessages(uint32_t container, VimRef* position, int32_t direction,
                                      uint32_t attributeCount, VimAttrDesc* attributes,
                                      uint16_t* count, uint32_t, void*, void*, uint16_t* more) {
  if (!position || !count || !more || direction != 1 || (attributeCount && !attributes)) {
    return kBadParameter;
  }
  std::lock_guard lock(gMutex);
  Container* c = Lookup(gContainers, container);
  mailsys::Session* s = c ? SessionOf(c->session) : nullptr;
  if (!s) return kBadParameter;
  // Every attribute is checked before anything is written or the walk replaced. Sizes must match
  // exactly because each buffer is an array with that size as its stride.
  for (uint32_t i = 0; i < attributeCount; ++i) {
    const VimAttrDesc& d = attributes[i];
    bool fits = (d.attribute == kReference && d.size == sizeof(VimRef)) ||
                (d.attribute == kUnread && d.size == 2);
    if (!fits || (*count && !d.value)) return kBadParameter;
  }
  if (position->word0 == 0 && position->word1 == 0) {
    // A fault returns before the walk and the position are touched, so an earlier walk can still
    // be continued.
    if (auto f = mailsys::FaultFor(mailsys::Operation::kFind)) return StatusOf(*f);
    c->walk.clear();
    for (const auto& e : s->Inbox()) c->walk.push_back(e.id);
    c->walkNumber = gNextWalk++;
    // Being non-zero, word1 marks the position as started even if this batch is empty, so passing
    // it back continues this walk instead of beginning another.
    position->word1 = c->walkNumber;
  } else if (position->word1 != c->walkNumber || position->word0 > c->walk.size()) {
    return kBadParameter;
  }
  size_t from = position->word0;
  size_t n = std::min<size_t>(*count, c->walk.size() - from);
  // Read again for each batch, since the walk holds no flags; a message marked read since the walk
  // began is then reported as read.
  std::vector<mailsys::Maildir::Entry> inbox = s->Inbox();
  for (size_t k = 0; k < n; ++k) {
    const std::string& id = c->walk[from + k];
    for (uint32_t i = 0; i < attributeCount; ++i) {
      const VimAttrDesc& d = attributes[i];
      if (d.attribute == kReference) {
        VimRef r = ReferenceOf(id);
        std::memcpy(static_cast<char*>(d.value) + k * sizeof r, &r, sizeof r);
      } else {
        // Maildir marks a seen message with the flag S. A message of the walk that has since left
        // the inbox matches no entry and keeps the value 1.
        uint16_t unread = 1;
        for (const auto& e : inbox) {
          if (e.id == id) unread = e.flags.find('S') == std::string::npos;
        }
        std::memcpy(static_cast<char*>(d.value) + k * 2, &unread, 2);
      }
    }
  }
  position->word0 = static_cast<uint32_t>(from + n);
  *count = static_cast<uint16_t>(n);
  // The batch that reaches the end says so itself: no empty batch follows.
  *more = position->word0 < c->walk.size() ? 1 : 0;
  return kSuccess;
}

// "Trash" is the only category taken, in any letter case, and it moves the message there. The walk
// is not edited, so indexes in the caller's position still hold.
VIM32_API Status VIMSetMessageCategory(uint32_t container, VimRef message, const char* category) {
  std::lock_guard lock(gMutex);
  Container* c = Lookup(gContainers, container);
  if (!c || !category) return kBadParameter;
  if (strcasecmp(category, "Trash") != 0) return kNotSupported;
  std::optional<std::string> id = IdOf(*c, message);
  if (!id) return kNoSuchObject;
  return StatusOf(SessionOf(c->session)->Trash(*id));
}

VIM32_API Status VIMMarkMessageAsRead(uint32_t container, VimRef message) {
  std::lock_guard lock(gMutex);
  Container* c = Lookup(gContainers, container);
  if (!c) return kBadParameter;
  std::optional<std::string> id = IdOf(*c, message);
  if (!id) return kNoSuchObject;
  return StatusOf(SessionOf(c->session)->MarkRead(*id));
}

VIM32_API Status VIMOpenMessage(uint32_t container, VimRef message, uint32_t, uint32_t* handle) {
  if (!handle) return kBadParameter;
  std::lock_guard lock(gMutex);
  Container* c = Lookup(gContainers, container);
  if (!c) return kBadParameter;
  std::optional<std::string> id = IdOf(*c, message);
  if (!id) return kNoSuchObject;
  Message m;
  m.session = c->session;
  mailsys::ReadOptions options;
  // Opening asks only to peek; marking a message as read is a call of its own,
  // VIMMarkMessageAsRead.
  options.peek = true;
  options.copyAttachments = false;  // items are listed by name only
  // On failure neither *handle nor the table is touched, so the caller has nothing to close.
  if (Status st = StatusOf(SessionOf(c->session)->Read(*id, options, m.read)); st) return st;
  *handle = gNextHandle++;
  gMessages[*handle] = std::move(m);
  return kSuccess;
}

VIM32_API Status VIMCloseMessage(uint32_t handle) {
  std::lock_guard lock(gMutex);
  return gMessages.erase(handle) ? kSuccess : kBadParameter;
}

// Fills the attributes in order and stops at the first that fails; those before it are already
// written. Only received messages have a header to read.
VIM32_API Status VIMGetMessageHeader(uint32_t handle, uint32_t count, VimAttrDesc* attributes) {
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || m->outgoing || (count && !attributes)) return kBadParameter;
  const mailsys::MailMessage& r = m->read;
  for (uint32_t i = 0; i < count; ++i) {
    const VimAttrDesc& d = attributes[i];
    if (!d.value) return kBadParameter;
    Status st = kSuccess;
    switch (d.attribute) {
      case kSender:
        if (d.size < sizeof(VimRecipient)) return kBadParameter;
        FillRecipient(*static_cast<VimRecipient*>(d.value), r.from.name, r.from.address);
        break;
      case kSubject:
        if (d.size == 0) return kBadParameter;
        CopyBounded(static_cast<char*>(d.value), d.size, r.subject);
        break;
      case kDateTime: {
        if (d.size < sizeof(VimDateTime)) return kBadParameter;
        VimDateTime dt;
        PackDateTime(r.date, dt);
        std::memcpy(d.value, &dt, sizeof dt);
        break;
      }
      case kPriority:
        // High is 2, normal 1 and low 0, the same scale VIMSetMessageHeader takes.
        st = PutShort(d, r.priority == mailsys::Priority::kHigh  ? 2
                         : r.priority == mailsys::Priority::kLow ? 0
                                                                 : 1);
        break;
      case kReadReceipt:
        st = PutShort(d, r.receiptRequested ? 1 : 0);
        break;
      case kDeliveryReceipt:
        st = PutShort(d, 0);
        break;
      default:
        return kNotSupported;
    }
    if (st) return st;
  }
  return kSuccess;
}

// Items: the text first (when there is one), then each attached file.
VIM32_API Status VIMEnumerateMessageItems(uint32_t handle, VimRef* position, int32_t direction,
                                          uint16_t* count, VimItem* items, uint32_t, void*,
                                          uint16_t* more) {
  if (!position || !count || !more || direction != 1 || (*count && !items)) return kBadParameter;
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || m->outgoing) return kBadParameter;
  const mailsys::MailMessage& r = m->read;
  size_t hasText = r.body.empty() ? 0 : 1;
  size_t total = hasText + r.attachments.size();
  // The position is a bare index here, with no walk number: an opened message's items do not
  // change, so there is no list to go out of date.
  size_t from = position->word0;
  if (from > total) return kBadParameter;
  size_t n = std::min<size_t>(*count, total - from);
  for (size_t k = 0; k < n; ++k) {
    VimItem& item = items[k];
    std::memset(&item, 0, sizeof item);
    size_t index = from + k;
    // References count from 1. With text, the text is 1 and the first file 2; without text, the
    // first file is 1.
    item.ref = {static_cast<uint32_t>(index + 1), 0};
    if (index < hasText) {
      item.itemClass = kItemText;
      continue;
    }
    const mailsys::Attachment& a = r.attachments[index - hasText];
    item.itemClass = kItemFile;
    CopyBounded(item.description, sizeof item.description, a.mimeType);
    CopyBounded(item.name, sizeof item.name, a.fileName);
  }
  position->word0 = static_cast<uint32_t>(from + n);
  *count = static_cast<uint16_t>(n);
  *more = position->word0 < total ? 1 : 0;
  return kSuccess;
}

VIM32_API Status VIMOpenMessageItem(uint32_t handle, VimRef item, const char*, uint32_t,
                                    uint32_t* itemHandle) {
  if (!itemHandle) return kBadParameter;
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || m->outgoing) return kBadParameter;
  // Reference 1 is the text only if the body is not empty; otherwise it names the first file,
  // hence both tests.
  if (item.word0 != 1 || m->read.body.empty()) return kNotSupported;  // only the text is read
  *itemHandle = gNextHandle++;
  gItems[*itemHandle].text = m->read.body;
  return kSuccess;
}

// Hands out the text piece by piece, continuing where the last read ended. For 10 bytes and a
// buffer size of 5 the reads return 4, 4 and 2 bytes, one byte each time going to the terminator.
// The next read returns 0 and sets size to 0 to mark the end.
VIM32_API Status VIMReadMessageItem(uint32_t itemHandle, VimReadBuffer* buffer) {
  if (!buffer || !buffer->buffer || buffer->size == 0) return kBadParameter;
  std::lock_guard lock(gMutex);
  Item* item = Lookup(gItems, itemHandle);
  if (!item) return kBadParameter;
  size_t n = std::min<size_t>(buffer->size - 1, item->text.size() - item->at);
  std::memcpy(buffer->buffer, item->text.data() + item->at, n);
  buffer->buffer[n] = '\0';
  item->at += n;
  buffer->returned = static_cast<uint32_t>(n);
  if (n == 0) buffer->size = 0;
  return kSuccess;
}

VIM32_API Status VIMCloseMessageItem(uint32_t itemHandle) {
  std::lock_guard lock(gMutex);
  return gItems.erase(itemHandle) ? kSuccess : kBadParameter;
}

VIM32_API Status VIMEnumerateMessageRecipients(uint32_t handle, uint32_t recipientClass,
                                               VimRef* position, int32_t direction,
                                               uint32_t attributeCount, VimAttrDesc* attributes,
                                               uint16_t* count, uint16_t* more) {
  if (!position || !count || !more || direction != 1 || attributeCount != 1 || !attributes) {
    return kBadParameter;
  }
  const VimAttrDesc& d = attributes[0];
  // The size must be exact, not merely large enough, because the buffer is filled as an array of
  // VimRecipient.
  if (d.attribute != kRecipientRecord || d.size != sizeof(VimRecipient) || (*count && !d.value)) {
    return kBadParameter;
  }
  bool known;
  mailsys::RecipientKind kind = KindOfClass(recipientClass, known);
  if (!known) return kBadParameter;
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || m->outgoing) return kBadParameter;
  // Gathers the recipients of one class, and the position indexes this filtered list. A position
  // therefore belongs to its class, and each class is listed from 0. The pointers stay good
  // because the lock is held to the end.
  std::vector<const mailsys::Recipient*> ofClass;
  for (const auto& r : m->read.recipients) {
    if (r.kind == kind) ofClass.push_back(&r);
  }
  size_t from = position->word0;
  if (from > ofClass.size()) return kBadParameter;
  size_t n = std::min<size_t>(*count, ofClass.size() - from);
  auto* out = static_cast<VimRecipient*>(d.value);
  for (size_t k = 0; k < n; ++k)
    FillRecipient(out[k], ofClass[from + k]->name, ofClass[from + k]->address);
  position->word0 = static_cast<uint32_t>(from + n);
  *count = static_cast<uint16_t>(n);
  *more = position->word0 < ofClass.size() ? 1 : 0;
  return kSuccess;
}

// Starts an empty draft, which the VIMSetMessage calls fill in any order before VIMSendMessage.
VIM32_API Status VIMCreateMessage(uint32_t session, const char* type, uint32_t* handle) {
  if (!handle || !type || strcmp(type, "VIM_MAIL") != 0) return kBadParameter;
  std::lock_guard lock(gMutex);
  if (!SessionOf(session)) return kBadParameter;
  *handle = gNextHandle++;
  Message& m = gMessages[*handle];
  m.session = session;
  m.outgoing = true;
  return kSuccess;
}

VIM32_API Status VIMSetMessageHeader(uint32_t handle, uint32_t selector, uint32_t size,
                                     const void* value) {
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || !m->outgoing || (size && !value)) return kBadParameter;
  const char* text = static_cast<const char*>(value);
  switch (selector) {
    case kSubject:
      // The value need not be terminated: the copy ends at the first zero byte, at size, or at the
      // provider's limit, whichever comes first.
      m->mail.subject =
          std::string(text, strnlen(text, std::min<size_t>(size, mailsys::kMaxSubjectBytes)));
      break;
    case kConversationId:
      m->mail.conversationId = std::string(
          text, strnlen(text, std::min<size_t>(size, mailsys::kMaxConversationIdBytes)));
      break;
    case kReadReceipt:
      m->mail.receiptRequested = ShortOf(size, value) != 0;
      break;
    case kPriority: {
      uint16_t p = ShortOf(size, value);
      m->mail.priority = p == 2   ? mailsys::Priority::kHigh
                         : p == 0 ? mailsys::Priority::kLow
                                  : mailsys::Priority::kNormal;
      break;
    }
    default:
      break;  // receipts of delivery and the like: nothing to do here
  }
  return kSuccess;
}

VIM32_API Status VIMSetMessageRecipient(uint32_t handle, uint32_t recipientClass,
                                        const VimRecipient* recipient) {
  bool known;
  mailsys::RecipientKind kind = KindOfClass(recipientClass, known);
  if (!known || !recipient) return kBadParameter;
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || !m->outgoing) return kBadParameter;
  // Both fields are fixed arrays that may be full with no terminator, so the length is bounded by
  // the array size.
  std::string name(recipient->name, strnlen(recipient->name, sizeof recipient->name));
  std::string address(recipient->address, strnlen(recipient->address, sizeof recipient->address));
  mailsys::Recipient r;
  r.kind = kind;
  // With no address, the name is taken as the address and r.name is left empty for now. A
  // recipient named "Ann" with no address thus goes to the lookup below and gets both address and
  // name from the entry found.
  r.address = InternetPart(address.empty() ? name : address);
  r.name = address.empty() ? std::string() : name;
  // Without an @ it is a name to resolve. This must follow InternetPart, which strips gateway and
  // brackets. A name that is unknown or ambiguous returns here and adds nothing to the draft.
  if (r.address.find('@') == std::string::npos) {
    mailsys::Address found;
    mailsys::Status st = SessionOf(m->session)->ResolveName(r.address, found);
    if (!st.ok()) return StatusOf(st);
    r.address = found.address;
    if (r.name.empty()) r.name = found.name;
  }
  r.name = r.name.substr(0, mailsys::kMaxNameBytes);
  r.address = r.address.substr(0, mailsys::kMaxAddressBytes);
  m->mail.recipients.push_back(std::move(r));
  return kSuccess;
}

VIM32_API Status VIMSetMessageItem(uint32_t handle, uint32_t itemClass, const char*, uint32_t,
                                   uint32_t, const VimText* text) {
  if (itemClass != kItemText) return kNotSupported;
  if (!text || (text->length && !text->text) || text->length > kMaxCallerText) return kBadParameter;
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || !m->outgoing) return kBadParameter;
  // Replaces any earlier text, so the last call wins. The length decides the size, so zero bytes
  // inside are kept; null text is accepted only with length 0.
  m->mail.body.assign(text->text ? text->text : "", text->length);
  return kSuccess;
}

VIM32_API Status VIMSendMessage(uint32_t handle, void*, uint32_t) {
  std::lock_guard lock(gMutex);
  Message* m = Lookup(gMessages, handle);
  if (!m || !m->outgoing) return kBadParameter;
  Status st = StatusOf(SessionOf(m->session)->Send(m->mail));
  // After a successful send the handle is gone, and closing it gives kBadParameter.
  if (st == kSuccess) gMessages.erase(handle);  // a failed send stays open for its close
  return st;
}

VIM32_API Status VIMEnumerateAddressBooks(uint32_t session, VimRef* position, int32_t direction,
                                          uint32_t attributeCount, VimAttrDesc* attributes,
                                          uint16_t* count, uint16_t* more) {
  if (!position || !count || !more || direction != 1 || attributeCount != 1 || !attributes) {
    return kBadParameter;
  }
  const VimAttrDesc& d = attributes[0];
  if (d.attribute != kName || d.size == 0 || (*count && !d.value)) return kBadParameter;
  std::lock_guard lock(gMutex);
  if (!SessionOf(session)) return kBadParameter;
  // There is one book, so the position is 0 before it and 1 after it. A count of 0 returns nothing
  // and leaves the position where it was.
  size_t n = position->word0 == 0 && *count ? 1 : 0;
  if (n) CopyBounded(static_cast<char*>(d.value), d.size, kBookName);
  position->word0 += static_cast<uint32_t>(n);
  *count = static_cast<uint16_t>(n);
  *more = 0;
  return kSuccess;
}

VIM32_API Status VIMOpenAddressBook(uint32_t session, const char* name, uint32_t* book) {
  if (!book || !name) return kBadParameter;
  std::lock_guard lock(gMutex);
  mailsys::Session* s = SessionOf(session);
  if (!s) return kBadParameter;
  // Unlike the inbox name, this must match exactly, letter case included, as
  // VIMEnumerateAddressBooks gives it.
  if (strcmp(name, kBookName) != 0) return kNoSuchObject;
  *book = gNextHandle++;
  gBooks[*book].entries = s->AddressBook();
  return kSuccess;
}

VIM32_API Status VIMMatchAddressBook(uint32_t book, const char*, uint32_t, uint32_t, uint32_t,
                                     const char* value, uint32_t, VimRef* entry, void*) {
  if (!value || !entry) return kBadParameter;
  std::lock_guard lock(gMutex);
  Book* b = Lookup(gBooks, book);
  if (!b) return kBadParameter;
  if (auto f = mailsys::FaultFor(mailsys::Operation::kResolve)) return StatusOf(*f);
  mailsys::Address found;
  if (Status st = StatusOf(mailsys::Resolve(b->entries, Bounded(value, 1024), found)); st)
    return st;
  // Resolve returns an entry, not its place, so the place is searched for by address and name. Of
  // identical entries the first is taken. The reference is the index plus one, which
  // VIMGetABEntryAttributes takes off again.
  for (size_t i = 0; i < b->entries.size(); ++i) {
    if (b->entries[i].address == found.address && b->entries[i].name == found.name) {
      *entry = {static_cast<uint32_t>(i + 1), 0};
      return kSuccess;
    }
  }
  return kNotFound;
}

VIM32_API Status VIMGetABEntryAttributes(uint32_t book, VimRef entry, void*, uint32_t count,
                                         VimAttrDesc* attributes) {
  if (count && !attributes) return kBadParameter;
  std::lock_guard lock(gMutex);
  Book* b = Lookup(gBooks, book);
  // Entry 0 is refused before the subtraction below, which would wrap.
  if (!b || entry.word0 == 0 || entry.word0 > b->entries.size()) return kBadParameter;
  const mailsys::Address& a = b->entries[entry.word0 - 1];
  for (uint32_t i = 0; i < count; ++i) {
    const VimAttrDesc& d = attributes[i];
    if (!d.value) return kBadParameter;
    if (d.attribute == kName) {
      if (d.size == 0) return kBadParameter;
      // An entry with no name shows its address instead, so the caller has something to display.
      CopyBounded(static_cast<char*>(d.value), d.size, a.name.empty() ? a.address : a.name);
    } else if (d.attribute == kAddressPart) {
      // The value is a 4-byte type followed by the address as a string, so 5 bytes is the least
      // that holds the type and a terminator. A size of 20 leaves room for 15 bytes of address.
      if (d.size < 5) return kBadParameter;
      uint32_t type = kNameType;
      std::memcpy(d.value, &type, 4);
      CopyBounded(static_cast<char*>(d.value) + 4, d.size - 4, a.address);
    } else {
      return kNotSupported;
    }
  }
  return kSuccess;
}

VIM32_API Status VIMCloseAddressBook(uint32_t book) {
  std::lock_guard lock(gMutex);
  return gBooks.erase(book) ? kSuccess : kBadParameter;
}
