/*
 * Drives a mail library, loaded at run time, through entry points looked up by name, each tested
 * for null before it is called. LogonMailSystem must succeed first: it sets library_, session_ and
 * container_, which the other calls use until LogoffMailSystem clears them. FindNextMail then
 * walks the inbox and sets the current reference, and ReadMail, MarkMailRead and DeleteMail act on
 * that reference. ReadMail and SendMail hold an open message in message_ while ConvertIncomingMail
 * or BuildOutgoingMail copies between it and a CMessage. LookUpAddress searches the address books
 * for outgoing recipients and for ResolveRecipient.
 */
#include "conduits/mail/adapters/vim_conduit.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "conduits/mail/adapters/adapter_texts.h"
#include "conduits/mail/adapters/mapi_conduit_base.h"
#include "conduits/mail/codec/filter.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"
#include "conduits/mail/text/ansi_case.h"
#include "conduits/mail/text/mail_text.h"
#include "platform/files/paths.h"
#include "platform/profile/profile_file.h"
#include "synclib/sync_api.h"

namespace {

constexpr uint16_t kYieldCycles = 100;
constexpr uint32_t kEnumerateFilter = 58;
constexpr uint32_t kMatchAttribute = 73;
constexpr uint32_t kMatchFlags = 36;
constexpr uint32_t kSessionCharset = 16;
constexpr uint32_t kVimTextCharset = 55;
constexpr size_t kPathMax = 260;
constexpr size_t kBookNameSize = 256;
// Books asked for in one call. LookUpAddress sizes its name buffer by it, 10 names of 256 bytes,
// and clamps the returned count to it.
constexpr uint16_t kBookBatch = 10;

// A fixed field of a record the mail system filled: a text of at most N - 1
// characters, as if the field's last byte ended it, whatever the library wrote.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N - 1, so a field of 8 bytes without a NUL gives 7 characters and the read
  // stays inside the field.
  return std::string(field, strnlen(field, N - 1));
}

template <size_t N>
void PutField(char (&field)[N], std::string_view text) {
  // Text beyond N - 1 characters is dropped: a field of 8 takes 7 and the NUL.
  const size_t n = std::min(N - 1, text.size());
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A 2-byte header value, passed in a 32-bit cell.
struct ShortCell {
  uint32_t value;
};

}  // namespace

CVimConduit::CVimConduit(ConduitCallback callback, const ConduitRunInfo* info,
                         HLANG languageLibrary)
    : CVimConduitBase(callback, info, languageLibrary) {}

CVimConduit::~CVimConduit() = default;

// The setting is read anew at each call and compared without regard to case. The answer decides
// the library's folder, the arguments of the session, the character set asked for and how the
// length of a text chunk is found.
bool CVimConduit::IsNotes() {
  return AnsiEqualNoCase(MailSettings().GetInterface(), "notesvim32");
}

VimRef CVimConduit::Current() const {
  return VimRef{CurrentReference().first, CurrentReference().second};
}

// The record is zeroed before its types are set, so a field that the library leaves alone reads as
// empty text and not as leftovers of the previous recipient.
void CVimConduit::PrepareRecipient(VimRecipient& record) {
  std::memset(&record, 0, sizeof record);
  record.entityType = vim::kEntity;
  record.nameType = vim::kNameType;
  record.addressType = vim::kNameType;
}

// Loading, VIMInitialize, OpenSession and opening the container follow one another, each tried
// just when the step before gave 0. A library that is already loaded counts as logged on, so a
// second call returns 0 and changes nothing.
int32_t CVimConduit::LogonMailSystem() {
  if (library_.loaded()) return 0;
  std::string path = AdapterText(*this, mail_text::kVimLibrary);
  std::error_code ec;
  std::filesystem::path remembered;
  if (IsNotes()) {
    // The working directory belongs to the whole process, so it is kept here and put back after
    // the load, whether or not that succeeded.
    remembered = std::filesystem::current_path(ec);
    const std::string lotus = platform::JoinPath(platform::ConfigDir(), "lotus.ini");
    std::string notes = platform::GetProfileString(lotus, "Lotus Applications", "notes", "");
    if (notes.size() > kPathMax) notes.resize(kPathMax);
    notes = platform::NormalizeSeparators(notes);
    const size_t cut = notes.rfind('/');
    if (!notes.empty()) {
      // The entry names a file and its folder is wanted: "/opt/notes/notes" has its last slash at
      // 10, which gives "/opt/notes". An entry without a slash is taken as the folder itself. If
      // chdir fails, path keeps the plain library name.
      const std::string folder = cut == std::string::npos ? notes : notes.substr(0, cut);
      if (chdir(folder.c_str()) == 0) {
        // Loaded from that folder by its full path: never the search path.
        path = platform::JoinPath(std::filesystem::absolute(folder, ec).string(), path);
      }
    }
  }
  const bool loaded = library_.Load(path);
  if (!remembered.empty()) std::filesystem::current_path(remembered, ec);
  libraryPath_ = loaded ? MailLibrary::PathOf(path) : std::string();

  int32_t status = kMailNotAvailable;
  bool initialized = false;
  if (loaded) {
    auto initialize = library_.Function<vim::InitializeFn>("VIMInitialize");
    status = initialize != nullptr ? initialize() : kMailNotAvailable;
    // Remembered apart from status, because a later step may fail after the library was
    // initialized, and then VIMTerminate is still owed.
    initialized = status == 0;
  }
  if (status == 0) status = OpenSession();
  if (status == 0) {
    auto open = library_.Function<vim::OpenMessageContainerFn>("VIMOpenMessageContainer");
    status = open != nullptr ? open(session_, nullptr, &container_) : kMailNotAvailable;
  }
  if (status != 0) {
    // Nothing stays open or loaded after a failed logon: the next one starts afresh.
    if (auto close = library_.Function<vim::CloseSessionFn>("VIMCloseSession"); close && session_)
      close(session_);
    if (auto terminate = library_.Function<vim::TerminateFn>("VIMTerminate");
        terminate && initialized)
      terminate();
    library_.Free();
    session_ = container_ = 0;
    LogMailSystemError(mail_text::kLogonFailed, nullptr);
  }
  return status;
}

// The library is asked for its version first, since VIMOpenSession takes it as an argument. Notes
// gets no post office, and its user name comes from the library's own session defaults; otherwise
// post office and account come from the settings. The password comes from the settings in both
// cases.
int32_t CVimConduit::OpenSession() {
  auto query = library_.Function<vim::QueryCapabilityFn>("VIMQueryCapability");
  auto open = library_.Function<vim::OpenSessionFn>("VIMOpenSession");
  auto defaults = library_.Function<vim::GetDefaultSessionInfoFn>("VIMGetDefaultSessionInfo");
  if (query == nullptr) return kMailNotAvailable;
  uint32_t version = 0;
  int32_t status = query(vim::kCapabilityVersion, sizeof version, &version);
  if (status != 0) return status;
  if (open == nullptr) return kMailNotAvailable;
  const std::string password = MailSettings().GetPassword();
  if (IsNotes()) {
    char path[1024] = {};
    char name[1024] = {};
    // The status is not looked at: both buffers start zeroed, so if nothing is written the user
    // name is empty.
    if (defaults != nullptr) defaults(sizeof path, path, sizeof name, name);
    const std::string user = FieldText(name);
    return open(nullptr, user.c_str(), password.c_str(), version, kSessionCharset, &session_);
  }
  const std::string postOffice = MailSettings().GetPostOffice();
  const std::string account = MailSettings().GetUserAccount();
  return open(postOffice.c_str(), account.c_str(), password.c_str(), version, kSessionCharset,
              &session_);
}

// The order matters: the container is closed before its session, the session before VIMTerminate,
// and the library is unloaded last, because the function pointers lead into it. The result is that
// of VIMTerminate alone; the handles are cleared whatever it was.
int32_t CVimConduit::LogoffMailSystem() {
  if (auto close = library_.Function<vim::CloseMessageContainerFn>("VIMCloseMessageContainer");
      close && container_)
    close(container_);
  if (auto close = library_.Function<vim::CloseSessionFn>("VIMCloseSession"); close && session_)
    close(session_);
  auto terminate = library_.Function<vim::TerminateFn>("VIMTerminate");
  const int32_t result = terminate != nullptr ? terminate() : kMailNotAvailable;
  library_.Free();
  session_ = container_ = message_ = 0;
  if (result != 0) LogMailSystemError(mail_text::kLogoffFailed, nullptr);
  return result;
}

// The new message's handle goes into message_, where BuildOutgoingMail finds it. A message that
// was created but not sent is closed here, and message_ is 0 again on return in either case.
int32_t CVimConduit::SendMail(CMessage& message) {
  auto create = library_.Function<vim::CreateMessageFn>("VIMCreateMessage");
  int32_t status = create != nullptr ? create(session_, "VIM_MAIL", &message_) : kMailNotAvailable;
  if (status == 0) {
    BuildOutgoingMail(message);
    auto send = library_.Function<vim::SendMessageFn>("VIMSendMessage");
    status = send != nullptr ? send(message_, nullptr, 0) : kMailNotAvailable;
    if (status != 0) {
      if (auto close = library_.Function<vim::CloseMessageFn>("VIMCloseMessage")) close(message_);
    }
  }
  message_ = 0;
  if (status != 0) LogMailSystemError(mail_text::kSendFailed, &message);
  return status;
}

// Moves the current reference one message on. A zero reference starts a new walk, and a zero
// reference on return with status 0 means the end, so the call after that starts over. The library
// is asked again just when the batch is used up: with 10 references, index 8 moves to 9 without a
// call, and at index 9 the test 10 < 10 fails and the next batch is fetched.
int32_t CVimConduit::FindNextMail() {
  bool fetch = true;
  if (CurrentReference().IsZero()) {
    position_ = VimRef{};
    batchCount_ = kVimBatch;
    batchIndex_ = 0;
    // Set to 1 so that the first fetch of a walk takes place; from then on the library's answer
    // decides whether there is another batch.
    more_ = 1;
    // The two arrays are filled side by side, so entry i of unread_ belongs to entry i of
    // references_. ConvertIncomingMail relies on this when it takes the unread mark at
    // batchIndex_.
    descriptors_[0] = VimAttrDesc{vim::kReference, sizeof(VimRef), references_.data()};
    descriptors_[1] = VimAttrDesc{vim::kUnread, sizeof(uint16_t), unread_.data()};
  } else if (batchIndex_ + 1 < batchCount_) {
    ++batchIndex_;
    fetch = false;
  } else {
    batchIndex_ = 0;
  }
  int32_t status = 0;
  if (fetch) {
    if (more_ == 0) {
      SetCurrentReference({});
      return 0;
    }
    auto enumerate = library_.Function<vim::EnumerateMessagesFn>("VIMEnumerateMessages");
    // position_ is passed by address and kept between calls, so each fetch goes on where the
    // previous one stopped.
    status = enumerate != nullptr
                 ? enumerate(container_, &position_, 1, static_cast<uint32_t>(descriptors_.size()),
                             descriptors_.data(), &batchCount_, kEnumerateFilter, nullptr, nullptr,
                             &more_)
                 : kMailNotAvailable;
    // Never more than the batch holds, whatever the count says.
    batchCount_ = std::min(batchCount_, kVimBatch);
    // An empty batch is the end of the inbox, not a repeat of the last message.
    if (status == 0 && batchCount_ == 0) {
      SetCurrentReference({});
      return 0;
    }
  }
  if (status != 0) {
    LogMailSystemError(mail_text::kNextFailed, nullptr);
    return status;
  }
  const VimRef& ref = references_[batchIndex_];
  SetCurrentReference({ref.word0, ref.word1});
  return 0;
}

// The message is moved to the trash category, not erased. With no current message there is nothing
// to do and the result is 0.
int32_t CVimConduit::DeleteMail() {
  int32_t status = 0;
  if (!CurrentReference().IsZero()) {
    auto category = library_.Function<vim::SetMessageCategoryFn>("VIMSetMessageCategory");
    const std::string trash = AdapterText(*this, mail_text::kTrashCategory);
    status =
        category != nullptr ? category(container_, Current(), trash.c_str()) : kMailNotAvailable;
  }
  if (status != 0) LogMailSystemError(mail_text::kDeleteFailed, CurrentMessage());
  return status;
}

// Works on the current reference without opening the message; a zero reference gives 0 and makes
// no call.
int32_t CVimConduit::MarkMailRead() {
  int32_t status = 0;
  if (!CurrentReference().IsZero()) {
    auto mark = library_.Function<vim::MarkMessageAsReadFn>("VIMMarkMessageAsRead");
    status = mark != nullptr ? mark(container_, Current()) : kMailNotAvailable;
  }
  if (status != 0) LogMailSystemError(mail_text::kMarkReadFailed, CurrentMessage());
  return status;
}

// Opens the current message, hands a new CMessage over with AdoptReadMessage and then fills it.
// The handle in message_ must stay open until ConvertIncomingMail returns, since each header, item
// and recipient is read through it.
int32_t CVimConduit::ReadMail() {
  if (CurrentReference().IsZero()) return 0;
  auto open = library_.Function<vim::OpenMessageFn>("VIMOpenMessage");
  const int32_t status =
      open != nullptr ? open(container_, Current(), 0, &message_) : kMailNotAvailable;
  if (status != 0) {
    LogMailSystemError(mail_text::kReadMailFailed, nullptr);
    return status;
  }
  auto message = std::make_unique<CMessage>();
  // The reference is taken before the move, which leaves the unique_ptr empty; the object itself
  // stays at its address and is filled through it.
  CMessage& filled = *message;
  AdoptReadMessage(std::move(message));
  ConvertIncomingMail(filled);
  if (auto close = library_.Function<vim::CloseMessageFn>("VIMCloseMessage")) close(message_);
  message_ = 0;
  return 0;
}

// Both outputs are written after a successful look-up only, so on -1 they keep what the caller had
// in them.
int32_t CVimConduit::ResolveRecipient(const std::string& name, std::string& outName,
                                      std::string& outAddress) {
  VimRecipient record;
  PrepareRecipient(record);
  if (LookUpAddress(name, record) != 0) return -1;
  outName = FieldText(record.name);
  outAddress = FieldText(record.address);
  return 0;
}

// Goes through the books in batches and stops at the first entry that matches and whose attributes
// can be read. The record then holds the entry's name and address and the name of the book it came
// from. The caller prepares the record beforehand.
int32_t CVimConduit::LookUpAddress(const std::string& text, VimRecipient& record) {
  auto books = library_.Function<vim::EnumerateAddressBooksFn>("VIMEnumerateAddressBooks");
  auto open = library_.Function<vim::OpenAddressBookFn>("VIMOpenAddressBook");
  auto match = library_.Function<vim::MatchAddressBookFn>("VIMMatchAddressBook");
  auto attributes = library_.Function<vim::GetABEntryAttributesFn>("VIMGetABEntryAttributes");
  auto close = library_.Function<vim::CloseAddressBookFn>("VIMCloseAddressBook");
  // All five functions are required before anything is opened, so a book opened below can be
  // closed again on every path.
  if (!books || !open || !match || !attributes || !close) return -1;
  char names[kBookBatch][kBookNameSize] = {};
  VimRef position{};
  uint16_t more = 0;
  VimAttrDesc descriptor{vim::kName, kBookNameSize, names};
  for (;;) {
    uint16_t count = kBookBatch;
    if (books(session_, &position, 1, 1, &descriptor, &count, &more) != 0) return -1;
    // The count comes back from the library and is used as an index limit, so it is held to the 10
    // names there is room for.
    count = std::min(count, kBookBatch);
    for (uint16_t i = 0; i < count; ++i) {
      const std::string bookName = FieldText(names[i]);
      uint32_t book = 0;
      // A book that cannot be opened is passed over and the search goes on with the next one.
      if (open(session_, bookName.c_str(), &book) != 0) continue;
      VimRef entry{};
      if (match(book, nullptr, 0, 0, kMatchAttribute, text.c_str(), kMatchFlags, &entry, nullptr) ==
          0) {
        std::array<VimAttrDesc, 2> wanted = {
            VimAttrDesc{vim::kName, sizeof record.name, record.name},
            VimAttrDesc{vim::kAddressPart, sizeof record.address + 4, &record.addressType}};
        if (attributes(book, entry, nullptr, 2, wanted.data()) == 0) {
          // The library wrote these fields directly, so their last bytes are set to NUL before the
          // record is used as text.
          record.name[sizeof record.name - 1] = '\0';
          record.address[sizeof record.address - 1] = '\0';
          PutField(record.book, bookName);
          close(book);
          return 0;
        }
      }
      close(book);
    }
    // No more books, or a batch that brought none: not found.
    if (more == 0 || count == 0) return -1;
  }
}

// Fills the message open in message_ in three parts: headers, recipients and the text item. The
// statuses of the library calls are not passed on; the result is 0 on every path.
int32_t CVimConduit::BuildOutgoingMail(CMessage& message) {
  auto header = library_.Function<vim::SetMessageHeaderFn>("VIMSetMessageHeader");
  if (header == nullptr) return 0;
  std::string subject = message.subject.substr(0, kMapiSubjectMax);
  header(message_, vim::kSubject, static_cast<uint32_t>(subject.size()), subject.c_str());
  header(message_, vim::kConversationId, static_cast<uint32_t>(message.conversationId.size()),
         message.conversationId.c_str());
  // The library's scale is 2 for high, 0 for low and 1 for anything else; ConvertIncomingMail maps
  // it back the same way.
  const uint32_t priority = message.priority == kPriorityHigh  ? 2
                            : message.priority == kPriorityLow ? 0
                                                               : 1;
  const std::pair<uint32_t, uint32_t> shorts[] = {
      {vim::kReadReceipt, message.confirmRead != 0 ? 1u : 0u},
      {vim::kDeliveryReceipt, message.confirmDelivery != 0 ? 1u : 0u},
      {vim::kPriority, priority},
      {59, 1},
      {60, 1}};
  for (const auto& [selector, value] : shorts) {
    // The length given is 2 although the cell has 4 bytes. On a little-endian machine the first
    // two bytes are the low half, so a priority of 2 is passed as 02 00.
    ShortCell cell{value};
    header(message_, selector, 2, &cell);
  }

  auto recipient = library_.Function<vim::SetMessageRecipientFn>("VIMSetMessageRecipient");
  if (recipient == nullptr) return 0;
  const bool internetGateway = AnsiEqualNoCase(MailSettings().GetInterface(), "vim32");
  const std::string at = AdapterText(*this, mail_text::kAtGateway);
  for (int32_t index = 0;; ++index) {
    const CRecipient* r = message.recipients.Lookup(index);
    if (r == nullptr) break;
    VimRecipient record;
    PrepareRecipient(record);
    std::string address = r->address;
    const size_t gateway = address.find(at);
    // The gateway text counts only if something follows it. Four characters found at position 6 of
    // a 10-character address give 6 + 4 < 10, which is false, so the address is treated as having
    // no gateway.
    const bool hasGateway = gateway != std::string::npos && gateway + at.size() < address.size();
    // An internet address without a gateway gets one when the interface is "vim32": the bare
    // address, the gateway text and the configured name, or the default name from the adapter
    // texts when none is set.
    if (HasAtSign(address) && internetGateway && !hasGateway) {
      std::string name = MailSettings().GetGateway();
      if (name.empty()) name = AdapterText(*this, mail_text::kInternetGateway);
      address = ExtractInternetAddress(address) + at + name;
    }
    // A recipient found in a book is sent under the text that was looked up, with the address
    // emptied and the book name from LookUpAddress kept. One that was not found carries its own
    // name and address.
    if (LookUpAddress(address, record) == 0) {
      PutField(record.name, address);
      record.address[0] = '\0';
    } else {
      PutField(record.name, r->name);
      PutField(record.address, address);
    }
    const uint32_t cls = r->type == kRecipientTo    ? vim::kClassTo
                         : r->type == kRecipientCc  ? vim::kClassCc
                         : r->type == kRecipientBcc ? vim::kClassBcc
                                                    : 0;
    // A recipient of some other type has class 0 and is left out of the message.
    if (cls != 0) recipient(message_, cls, &record);
  }

  std::string body = message.body;
  if (message.signature == 1 && Filter() != nullptr) body += "\r\n\r\n" + Filter()->signature;
  if (auto item = library_.Function<vim::SetMessageItemFn>("VIMSetMessageItem")) {
    // The item points into body instead of holding a copy, so body has to outlive the call below.
    VimText text{static_cast<uint32_t>(body.size()), body.c_str()};
    item(message_, vim::kItemText, "VIM_UNWRAPPED_TEXT", 0, 0, &text);
  }
  return 0;
}

// Reads the message open in message_ into a CMessage: headers first, then the items that make up
// the body, then the recipients by class. If one of the six functions is missing, it returns 0
// before touching the message.
int32_t CVimConduit::ConvertIncomingMail(CMessage& message) {
  auto header = library_.Function<vim::GetMessageHeaderFn>("VIMGetMessageHeader");
  auto items = library_.Function<vim::EnumerateMessageItemsFn>("VIMEnumerateMessageItems");
  auto recipients =
      library_.Function<vim::EnumerateMessageRecipientsFn>("VIMEnumerateMessageRecipients");
  auto openItem = library_.Function<vim::OpenMessageItemFn>("VIMOpenMessageItem");
  auto readItem = library_.Function<vim::ReadMessageItemFn>("VIMReadMessageItem");
  auto closeItem = library_.Function<vim::CloseMessageItemFn>("VIMCloseMessageItem");
  if (!header || !items || !recipients || !openItem || !readItem || !closeItem) return 0;

  message.recordId = 0;
  message.category = kMailCategoryInbox;
  message.readOnHandheld = 0;
  message.onHandheld = 0;
  message.dropMark = 0;
  message.recordState = kMessageUnchanged;
  message.desktopReference = {CurrentReference().first, CurrentReference().second};
  // The mark was fetched along with the batch, so it tells the state at enumeration time. The
  // index is held to 9, the last entry of the array.
  message.readOnDesktop = unread_[std::min<uint16_t>(batchIndex_, kVimBatch - 1)] == 0 ? 1 : 0;

  auto sender = std::make_unique<VimRecipient>();
  PrepareRecipient(*sender);
  char subject[256] = {};
  VimDateTime when{};
  uint16_t priority = 1;
  uint16_t readReceipt = 0;
  std::array<VimAttrDesc, 5> wanted = {
      VimAttrDesc{vim::kSender, sizeof(VimRecipient), sender.get()},
      VimAttrDesc{vim::kSubject, sizeof subject, subject},
      VimAttrDesc{vim::kDateTime, sizeof when, &when}, VimAttrDesc{vim::kPriority, 2, &priority},
      VimAttrDesc{vim::kReadReceipt, 2, &readReceipt}};
  // The status is not tested: the targets were given defaults above (empty texts, no date,
  // priority 1, no receipt), and these stand for whatever the library does not fill.
  header(message_, static_cast<uint32_t>(wanted.size()), wanted.data());

  const std::string senderName = FieldText(sender->name);
  const std::string senderAddress = FieldText(sender->address);
  message.senderAddress = ExtractInternetAddress(senderAddress);
  message.senderName = ExtractDisplayName(senderName);
  if (message.senderName.empty()) message.senderName = DecodeNativeAddress(senderAddress);
  // ParseMailDate takes no arguments and reads these two members, so they must be set before the
  // call.
  packedDate = when.date;
  packedTime = when.time;
  message.date = ParseMailDate();
  message.subject = FieldText(subject);
  message.priority = priority == 0 ? kPriorityLow : priority == 2 ? kPriorityHigh : kPriorityNormal;
  message.confirmRead = readReceipt;
  uint16_t delivery = 0;
  VimAttrDesc deliveryWanted{vim::kDeliveryReceipt, 2, &delivery};
  // The delivery receipt is asked for in a call of its own, so if it fails just this value falls
  // back to 0 and the other headers are kept.
  if (header(message_, 1, &deliveryWanted) != 0) delivery = 0;
  message.confirmDelivery = delivery;
  message.signature = 0;
  message.conversationId.clear();

  const bool notes = IsNotes();
  std::string body;
  std::string attachments;
  VimRef position{};
  uint16_t more = 0;
  for (;;) {
    // Items are taken one at a time, with position carrying the place. An error or a count of 0
    // ends the loop, and what was gathered so far still becomes the body.
    uint16_t count = 1;
    auto item = std::make_unique<VimItem>();
    if (items(message_, &position, 1, &count, item.get(), kEnumerateFilter, nullptr, &more) != 0 ||
        count == 0) {
      break;
    }
    if (item->itemClass == vim::kItemText) {
      uint32_t handle = 0;
      if (openItem(message_, item->ref, "VIM_TEXT", notes ? 0 : kVimTextCharset, &handle) == 0) {
        std::string text;
        auto chunk = std::make_unique<char[]>(kVimTextChunk);
        for (;;) {
          SyncYieldCycles(kYieldCycles);
          VimReadBuffer buffer{kVimTextChunk, chunk.get(), 0, 0};
          if (readItem(handle, &buffer) != 0 || buffer.size == 0) break;
          // A chunk ends within the buffer, whatever length or terminator came back.
          const size_t length = notes ? std::min<size_t>(buffer.returned, kVimTextChunk - 1)
                                      : strnlen(chunk.get(), kVimTextChunk - 1);
          text.append(chunk.get(), length);
        }
        closeItem(handle);
        // Lines are unwrapped once the whole item is joined, so a line that crosses two chunks is
        // treated as one.
        if (!text.empty()) body += UnwrapLines(text);
      }
    } else if (item->itemClass == vim::kItemFile) {
      const std::string name = FieldText(item->name);
      // File items are listed by name and description, and their content is not read. The one with
      // the RFC 822 name is kept out of the list.
      if (!AnsiEqualNoCase(name, AdapterText(*this, mail_text::kRfc822File))) {
        if (attachments.empty()) attachments = AdapterText(*this, mail_text::kFilesListed);
        attachments += "\r\n\t" + (name.empty() ? FieldText(item->name2) : name);
        const std::string description = FieldText(item->description);
        if (!description.empty()) attachments += " (" + description + ")";
      }
    }
    if (more == 0) break;
  }
  // The list goes ahead of the text, separated from it by a blank line.
  if (!attachments.empty()) body = attachments + "\r\n\r\n" + body;
  message.body = std::move(body);

  message.toCount = message.ccCount = message.bccCount = 0;
  const std::pair<uint32_t, int32_t> classes[] = {{vim::kClassTo, kRecipientTo},
                                                  {vim::kClassCc, kRecipientCc},
                                                  {vim::kClassBcc, kRecipientBcc}};
  auto record = std::make_unique<VimRecipient>();
  for (const auto& [cls, type] : classes) {
    // Each class starts at a fresh position, so a break in the inner loop ends this class alone
    // and the next one is still read.
    VimRef at{};
    for (;;) {
      uint16_t count = 1;
      PrepareRecipient(*record);
      VimAttrDesc descriptor{vim::kRecipientRecord, sizeof(VimRecipient), record.get()};
      if (recipients(message_, cls, &at, 1, 1, &descriptor, &count, &more) != 0 || count == 0) {
        break;
      }
      const std::string name = FieldText(record->name);
      const std::string address = FieldText(record->address);
      std::string display = ExtractDisplayName(name);
      if (display.empty()) display = DecodeNativeAddress(address);
      // The counters below grow after a successful Append only, so they agree with the recipients
      // stored.
      if (message.recipients.Append(std::make_unique<CRecipient>(
              type, std::move(display), ExtractInternetAddress(address))) < 0) {
        break;
      }
      if (type == kRecipientTo) ++message.toCount;
      if (type == kRecipientCc) ++message.ccCount;
      if (type == kRecipientBcc) ++message.bccCount;
      if (more == 0) break;
    }
  }
  message.reserved1 = message.reserved2 = 0;
  return 0;
}
