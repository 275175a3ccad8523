/*
 * Plays the desktop mail system for the engine tests: an Inbox holds messages, sent mail, an
 * address book and a password, and TestMailSystem answers the engine's mail calls from it. Inbox
 * changes are made in the caller's object, so a test can inspect them after the run, and SaveInbox
 * and LoadInbox carry the same state through a text file of one keyed line per item. Calls for an
 * operation in Op first pass through Failing, which counts them and decides whether to hand them
 * to CMailConduit's own version. A successful logon raises the logon count, which the unstable
 * message ids are built from.
 */
#include "conduits/mail/engine/tests/test_mail_system.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "conduits/mail/codec/mail_codec.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"
#include "platform/files/atomic_file.h"
#include "platform/text/format.h"

namespace mailtest {

namespace {

// These names are also the words after "fail" in the inbox file. An Op without a row here gets an
// empty name from OpName, and LoadInbox refuses the resulting line.
constexpr struct {
  Op op;
  const char* name;
} kOpNames[] = {
    {Op::kSend, "send"},          {Op::kFindNext, "find-next"}, {Op::kDelete, "delete"},
    {Op::kMarkRead, "mark-read"}, {Op::kRead, "read"},          {Op::kFree, "free"},
    {Op::kLogon, "logon"},        {Op::kLogoff, "logoff"},
};

std::string Quoted(const std::string& text) {
  return "\"" + platform::EscapeText(text) + "\"";
}

// Reads the quoted texts and numbers of one line after its key.
class LineReader {
 public:
  explicit LineReader(std::string line) : line_(std::move(line)) {}
  std::string Key() {
    const size_t end = line_.find(' ');
    std::string key = line_.substr(0, end);
    // The position stays on the blank after the key, or at the end when the key stands alone; Text
    // and Number skip blanks themselves.
    pos_ = end == std::string::npos ? line_.size() : end;
    return key;
  }
  bool Text(std::string& out) {
    Blank();
    std::optional<std::string> text =
        pos_ < line_.size() ? platform::ReadQuotedText(line_, pos_) : std::nullopt;
    if (!text) return false;
    out = *text;
    return true;
  }
  bool Number(long long& out) {
    Blank();
    size_t used = 0;
    try {
      // stoll throws when no digits follow, which includes the end of the line, and when the value
      // is out of range; both become a plain false. The count it gives in used moves the position
      // past the number.
      out = std::stoll(line_.substr(pos_), &used);
    } catch (...) {
      return false;
    }
    pos_ += used;
    return true;
  }
  bool AtEnd() {
    Blank();
    return pos_ >= line_.size();
  }

 private:
  void Blank() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  std::string line_;
  size_t pos_ = 0;
};

}  // namespace

const char* OpName(Op op) {
  for (const auto& entry : kOpNames) {
    if (entry.op == op) return entry.name;
  }
  return "";
}

std::optional<Op> OpOfName(const std::string& name) {
  for (const auto& entry : kOpNames) {
    if (name == entry.name) return entry.op;
  }
  return std::nullopt;
}

// The pointers point into messages, so adding to that vector can leave them dangling.
std::vector<const InboxMessage*> Inbox::Present() const {
  std::vector<const InboxMessage*> out;
  for (const InboxMessage& m : messages) {
    if (!m.deleted) out.push_back(&m);
  }
  return out;
}

// Unlike Present, this also finds messages marked deleted, so a test can look at one after its
// deletion.
InboxMessage* Inbox::Find(const std::string& id) {
  for (InboxMessage& m : messages) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// --- The file -----------------------------------------------------------------------

bool SaveInbox(const std::string& path, const Inbox& inbox) {
  std::ostringstream out;
  out << "password " << Quoted(inbox.password) << "\n";
  out << "logons " << inbox.logons << "\n";
  for (Op op : inbox.failing) out << "fail " << OpName(op) << "\n";
  for (const auto& [typed, person] : inbox.addressBook) {
    out << "book " << Quoted(typed) << " " << Quoted(person.name) << " " << Quoted(person.address)
        << "\n";
  }
  for (const InboxMessage& m : inbox.messages) {
    out << "message " << Quoted(m.id) << " " << static_cast<long long>(m.date) << " "
        << Quoted(m.subject) << " " << Quoted(m.senderName) << " " << Quoted(m.senderAddress) << " "
        << Quoted(m.body) << " " << m.priority << " " << (m.read ? 1 : 0) << " "
        << (m.deleted ? 1 : 0) << "\n";
    // Recipient lines carry no message id. They belong to the message line above them, so they
    // must directly follow it.
    for (const Person& p : m.recipients) {
      out << "to " << p.type << " " << Quoted(p.name) << " " << Quoted(p.address) << "\n";
    }
  }
  for (const SentMessage& s : inbox.sent) {
    out << "sent " << Quoted(s.subject) << " " << Quoted(s.body) << "\n";
    for (const Person& p : s.recipients) {
      out << "sent-to " << p.type << " " << Quoted(p.name) << " " << Quoted(p.address) << "\n";
    }
  }
  return platform::WriteFileAtomic(path, out.str());
}

// Parses into a local Inbox and moves it out only after the last line, so a false return leaves
// the caller's inbox as it was. Empty lines are skipped, but an unknown key, a malformed value or
// extra text at a line's end refuses the whole file.
bool LoadInbox(const std::string& path, Inbox& inbox) {
  std::ifstream in(path);
  if (!in) return false;
  Inbox read;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    LineReader r(line);
    const std::string key = r.Key();
    bool ok = true;
    long long n = 0;
    if (key == "password") {
      ok = r.Text(read.password);
    } else if (key == "logons") {
      ok = r.Number(n);
      read.logons = static_cast<uint32_t>(n);
    } else if (key == "fail") {
      const std::optional<Op> op = OpOfName(line.substr(key.size() + 1));
      ok = op.has_value();
      if (ok) read.failing.push_back(*op);
      // The name was taken from the line itself, not through the reader, so the reader still
      // stands before it and the AtEnd check below would refuse a good line.
      continue;
    } else if (key == "book") {
      std::string typed;
      Person p;
      ok = r.Text(typed) && r.Text(p.name) && r.Text(p.address);
      read.addressBook[typed] = p;
    } else if (key == "message") {
      InboxMessage m;
      long long date = 0, priority = 0, isRead = 0, deleted = 0;
      ok = r.Text(m.id) && r.Number(date) && r.Text(m.subject) && r.Text(m.senderName) &&
           r.Text(m.senderAddress) && r.Text(m.body) && r.Number(priority) && r.Number(isRead) &&
           r.Number(deleted);
      m.date = static_cast<time_t>(date);
      m.priority = static_cast<int32_t>(priority);
      m.read = isRead != 0;
      m.deleted = deleted != 0;
      read.messages.push_back(std::move(m));
    } else if (key == "to" || key == "sent-to") {
      Person p;
      ok = r.Number(n) && r.Text(p.name) && r.Text(p.address);
      p.type = static_cast<int32_t>(n);
      // Attaches to the latest message or sent entry; a recipient line that comes before its owner
      // makes the load fail.
      if (key == "to" && !read.messages.empty()) {
        read.messages.back().recipients.push_back(p);
      } else if (key == "sent-to" && !read.sent.empty()) {
        read.sent.back().recipients.push_back(p);
      } else {
        ok = false;
      }
    } else if (key == "sent") {
      SentMessage s;
      ok = r.Text(s.subject) && r.Text(s.body);
      read.sent.push_back(std::move(s));
    } else {
      ok = false;
    }
    if (!ok || !r.AtEnd()) return false;
  }
  inbox = std::move(read);
  return true;
}

// --- The mail system --------------------------------------------------------------------

TestMailSystem::TestMailSystem(ConduitCallback callback, const ConduitRunInfo* info, Inbox& inbox,
                               HLANG languageLibrary)
    : CMailConduit(callback, info, languageLibrary), inbox_(inbox) {
  codec_ = std::make_unique<CMailRecordCodec>();
  // A fault of 0 means that every call of the operation fails.
  for (Op op : inbox.failing) faults_[op] = 0;
}

// Call this once per operation, since each call advances the count that a numbered fault is
// compared with. With a fault of 2 for kSend, the first send passes, the second fails and the
// third passes again.
bool TestMailSystem::Failing(Op op) {
  const int call = ++calls_[op];
  auto it = faults_.find(op);
  return it != faults_.end() && (it->second == 0 || it->second == call);
}

// With unstable ids, message "1" is "g1:1" after the first logon and "g2:1" after the second, so
// an id kept from an earlier run no longer matches.
std::string TestMailSystem::IdFor(const InboxMessage& message) const {
  if (stableIds) return message.id;
  return "g" + std::to_string(inbox_.logons) + ":" + message.id;
}

// Null when the engine's current id is stale or its message has been deleted; the callers then
// fall back to the base class.
InboxMessage* TestMailSystem::Current() {
  for (InboxMessage& m : inbox_.messages) {
    if (!m.deleted && IdFor(m) == CurrentDesktopId()) return &m;
  }
  return nullptr;
}

int32_t TestMailSystem::SendMail(CMessage& message) {
  if (Failing(Op::kSend)) return CMailConduit::SendMail(message);
  SentMessage sent;
  sent.subject = message.subject;
  sent.body = message.body;
  message.recipients.Enumerate([&](int32_t, const CRecipient& r) {
    sent.recipients.push_back({r.type, r.name, r.address});
  });
  inbox_.sent.push_back(std::move(sent));
  return 0;
}

int32_t TestMailSystem::FindNextMail() {
  if (Failing(Op::kFindNext)) return CMailConduit::FindNextMail();
  // No current id and no reference means that the engine is starting a new pass, so the walk
  // begins again at the first message.
  if (CurrentDesktopId().empty() && CurrentReference().IsZero()) cursor_ = 0;
  while (cursor_ < inbox_.messages.size() && inbox_.messages[cursor_].deleted) ++cursor_;
  if (cursor_ >= inbox_.messages.size()) {
    // The end of the inbox is reported by an empty current message with result 0, not by an error.
    ClearCurrentDesktopMessage();
    return 0;
  }
  SetCurrentDesktopId(IdFor(inbox_.messages[cursor_]));
  // The cursor already points past the message handed out. Deleting only sets a flag and moves no
  // elements, so the engine can delete the current message without the walk skipping the next.
  ++cursor_;
  return 0;
}

int32_t TestMailSystem::DeleteMail() {
  InboxMessage* m = Current();
  // Failing stands first so that the call is counted even when there is no current message.
  if (Failing(Op::kDelete) || m == nullptr) return CMailConduit::DeleteMail();
  m->deleted = true;
  return 0;
}

int32_t TestMailSystem::MarkMailRead() {
  InboxMessage* m = Current();
  if (Failing(Op::kMarkRead) || m == nullptr) return CMailConduit::MarkMailRead();
  m->read = true;
  return 0;
}

int32_t TestMailSystem::ReadMail() {
  const InboxMessage* m = Current();
  if (Failing(Op::kRead) || m == nullptr) return CMailConduit::ReadMail();
  auto message = std::make_unique<CMessage>();
  message->desktopId = IdFor(*m);
  message->readOnDesktop = m->read ? 1 : 0;
  message->date = static_cast<int32_t>(m->date);
  message->subject = m->subject;
  message->senderName = m->senderName;
  message->senderAddress = m->senderAddress;
  message->body = m->body;
  message->priority = m->priority;
  message->category = kMailInbox;
  for (const Person& p : m->recipients) {
    message->recipients.Append(std::make_unique<CRecipient>(p.type, p.name, p.address));
    if (p.type == 1) ++message->toCount;
    if (p.type == 2) ++message->ccCount;
    if (p.type == 3) ++message->bccCount;
  }
  // The base class takes ownership of the message here, so FreeReadMail below has nothing of its
  // own to release.
  AdoptReadMessage(std::move(message));
  return 0;
}

int32_t TestMailSystem::FreeReadMail() {
  if (Failing(Op::kFree)) return CMailConduit::FreeReadMail();
  return 0;
}

// Looks up the typed text exactly as given and has no fault switch; a miss goes to the base class.
int32_t TestMailSystem::ResolveRecipient(const std::string& name, std::string& outName,
                                         std::string& outAddress) {
  auto it = inbox_.addressBook.find(name);
  if (it == inbox_.addressBook.end())
    return CMailConduit::ResolveRecipient(name, outName, outAddress);
  outName = it->second.name;
  outAddress = it->second.address;
  return 0;
}

int32_t TestMailSystem::LogonMailSystem() {
  if (Failing(Op::kLogon)) return CMailConduit::LogonMailSystem();
  // An inbox without a password accepts any setting.
  if (!inbox_.password.empty() && MailSettings().GetPassword() != inbox_.password) {
    return CMailConduit::LogonMailSystem();
  }
  // Counts successful logons only, so a refused one leaves the unstable ids unchanged.
  ++inbox_.logons;
  return 0;
}

int32_t TestMailSystem::LogoffMailSystem() {
  if (Failing(Op::kLogoff)) return CMailConduit::LogoffMailSystem();
  return 0;
}

}  // namespace mailtest
