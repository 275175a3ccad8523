/*
 * Ties one account to its Maildir, its private attachment folder and the transfer agent. Read
 * finds the file, parses it, copies attachments out and only then sets the seen flag; Send builds
 * the message, hands it over and files a copy. The private folder is made at the first read that
 * needs it and goes away at logoff or destruction. Public operations that return a Status ask
 * FaultFor first, so a fault stops them before they change anything.
 */
#include "suite/mailsys/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "suite/mailsys/address_book.h"
#include "suite/mailsys/faults.h"
#include "suite/mailsys/mime_build.h"
#include "suite/mailsys/mime_parse.h"
#include "suite/mailsys/sendmail.h"
#include "suite/mailsys/write_all.h"

namespace mailsys {
namespace {

// O_EXCL makes an existing path an error instead of overwriting it. A failed close counts as a
// failed write, and the partial file is removed.
bool WriteNewPrivateFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  const bool ok = close(fd) == 0 && written;
  if (!ok) unlink(path.c_str());
  return ok;
}

// Collects the differences of all compared bytes instead of stopping at the first, so the time
// doesn't tell where two texts part. Unequal lengths set diff from the start.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

}  // namespace

// The account argument has been moved from, so the Maildir path is read from account_. This relies
// on account_ being declared before maildir_.
Session::Session(Account account) : account_(std::move(account)), maildir_(account_.maildir) {}

Session::~Session() {
  RemovePrivateFolder();
}

// Clearing the name makes a second call do nothing, as when the destructor follows Logoff. The
// error_code form reports failure without throwing, which a destructor needs.
void Session::RemovePrivateFolder() {
  if (privateFolder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(privateFolder_, ec);
  privateFolder_.clear();
}

Status Session::Logon(std::string_view account, std::string_view password,
                      std::unique_ptr<Session>& out) {
  if (auto f = FaultFor(Operation::kLogon)) return *f;
  Account a;
  if (Status s = FindAccount(account, a); !s.ok()) return s;
  // The password is compared only for an account that has one. On every failure out stays as it
  // was.
  if (a.hasPassword && !ConstantTimeEqual(a.password, password)) {
    return Status::Fail(Error::kBadPassword, "wrong password for " + a.name);
  }
  out.reset(new Session(std::move(a)));
  return Status::Ok();
}

Status Session::Logoff() {
  if (auto f = FaultFor(Operation::kLogoff)) return *f;
  RemovePrivateFolder();
  return Status::Ok();
}

std::vector<Maildir::Entry> Session::Inbox() const {
  std::vector<Maildir::Entry> all = maildir_.List();
  std::erase_if(all,
                [](const Maildir::Entry& e) { return e.flags.find('T') != std::string::npos; });
  return all;
}

Status Session::NextMessage(std::string_view seed, size_t maxIdBytes, std::string& id) const {
  if (auto f = FaultFor(Operation::kFind)) return *f;
  // A walk lists the folder once, at its start; each step only checks that
  // its message is still there and not trashed.
  if (seed.empty() || walk_.empty()) {
    walk_.clear();
    for (const Maildir::Entry& e : Inbox()) walk_.push_back(e.id);
  }
  // Takes the first id greater than seed, so the seed's own message may be gone by now: with a, b,
  // c and seed b the walk goes on at c. This needs walk_ sorted, as Inbox gives it.
  auto it = seed.empty() ? walk_.begin() : std::upper_bound(walk_.begin(), walk_.end(), seed);
  for (; it != walk_.end(); ++it) {
    if (it->size() > maxIdBytes) continue;  // it could not be named back to us
    std::optional<Maildir::Entry> e = maildir_.Find(*it);
    if (!e || e->flags.find('T') != std::string::npos) continue;
    id = *it;
    return Status::Ok();
  }
  id.clear();
  return Status::Fail(Error::kNoMoreMessages);
}

Status Session::CopyAttachments(const std::vector<ParsedAttachment>& parsed, MailMessage& out) {
  if (parsed.empty()) return Status::Ok();
  if (privateFolder_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = platform::JoinPath(tmp && *tmp ? tmp : "/tmp", "tandrymail-XXXXXX");
    // mkdtemp replaces the X's in pattern itself and makes the folder with mode 0700.
    if (!mkdtemp(pattern.data())) return Status::Fail(Error::kIo, std::strerror(errno));
    privateFolder_ = pattern;
  }
  std::string folder = platform::JoinPath(privateFolder_, std::to_string(++reads_));
  if (mkdir(folder.c_str(), 0700) != 0) return Status::Fail(Error::kIo, std::strerror(errno));
  for (size_t i = 0; i < parsed.size(); ++i) {
    std::string name = parsed[i].fileName;
    std::string path = platform::JoinPath(folder, name);
    // Equal names within one message get a number in front: x, then 2-x, then 3-x.
    for (int n = 2; platform::FileExists(path) && n < 1000; ++n) {
      path = platform::JoinPath(folder, std::to_string(n) + "-" + name);
    }
    if (!WriteNewPrivateFile(path, parsed[i].content)) {
      // Removes the copies already made for this message; entries not yet reached have an empty
      // path and are skipped.
      ReleaseAttachments(out);
      return Status::Fail(Error::kIo, path + ": " + std::strerror(errno));
    }
    out.attachments[i].path = path;
  }
  return Status::Ok();
}

Status Session::Read(std::string_view id, const ReadOptions& options, MailMessage& out) {
  if (auto f = FaultFor(Operation::kRead)) return *f;
  if (!Maildir::ValidId(id)) return Status::Fail(Error::kBadId);
  std::string bytes;
  std::optional<Maildir::Entry> entry;
  // Another program may move the file between the listing and the read.
  for (int attempt = 0; attempt < 2; ++attempt) {
    entry = maildir_.Find(id);
    if (!entry) return Status::Fail(Error::kNoMessage);
    if (platform::ReadFile(entry->path, kMaxMessageFileBytes, bytes)) break;
    // Only a vanished file earns a second try, where Find looks up its new path.
    if (errno != ENOENT || attempt == 1) return Status::Fail(Error::kIo, std::strerror(errno));
  }
  ParsedMessage parsed;
  if (!ParseMessage(bytes, parsed)) return Status::Fail(Error::kBadMessage, entry->path);
  MailMessage m = std::move(parsed.message);
  m.id = entry->id;
  m.unread = entry->flags.find('S') == std::string::npos;
  if (options.envelopeOnly) {
    m.body.clear();
    m.attachments.clear();
  } else if (options.copyAttachments) {
    if (Status s = CopyAttachments(parsed.attachments, m); !s.ok()) return s;
  }
  // The flag is set after the copies exist, so a message whose attachments couldn't be written
  // stays unread. m.unread keeps the state from before this read.
  if (!options.peek && m.unread) {
    if (Status s = maildir_.AddFlag(id, 'S'); !s.ok()) {
      ReleaseAttachments(m);
      return s;
    }
  }
  out = std::move(m);
  return Status::Ok();
}

Status Session::MarkRead(std::string_view id) {
  if (auto f = FaultFor(Operation::kMarkRead)) return *f;
  return maildir_.AddFlag(id, 'S');
}

Status Session::Trash(std::string_view id) {
  if (auto f = FaultFor(Operation::kTrash)) return *f;
  return maildir_.AddFlag(id, 'T');
}

Status Session::Send(const OutgoingMail& mail) {
  if (auto f = FaultFor(Operation::kSend)) return *f;
  bool anyone = false;
  for (const Recipient& r : mail.recipients) {
    // The same test as in BuildMessage, so a message that would end up with no recipient header
    // isn't handed to the agent.
    if (r.kind != RecipientKind::kOriginator && !r.address.empty()) anyone = true;
  }
  if (!anyone) return Status::Fail(Error::kUnknownRecipient, "no recipient");
  std::string bytes = BuildMessage(account_, mail);
  if (Status s = RunSendmail(account_.sendmail, bytes); !s.ok()) return s;
  // The message is gone; a failed copy must not make the caller send it again.
  maildir_.Deliver(".Sent", bytes, "S");
  return Status::Ok();
}

Status Session::ResolveName(std::string_view text, Address& out) const {
  if (auto f = FaultFor(Operation::kResolve)) return *f;
  return Resolve(AddressBook(), text, out);
}

std::vector<Address> Session::AddressBook() const {
  return ReadAddressBook(account_.addressBook);
}

// The slash after the folder name matters: with /tmp/q as the folder, /tmp/q2/f must not match. It
// also means the private folder itself doesn't count as a copy.
bool Session::IsPrivateCopy(std::string_view path) const {
  if (privateFolder_.empty() || path.find("..") != std::string_view::npos) return false;
  return path.starts_with(privateFolder_ + "/");
}

void Session::ReleaseAttachments(const MailMessage& message) {
  std::string folder;
  for (const Attachment& a : message.attachments) {
    if (a.path.empty() || !IsPrivateCopy(a.path)) continue;
    unlink(a.path.c_str());
    folder = platform::DirName(a.path);
  }
  // One read puts its copies in one sub-folder, so the last path names it. rmdir removes it only
  // when empty, and IsPrivateCopy keeps the top folder for later reads.
  if (!folder.empty() && IsPrivateCopy(folder)) rmdir(folder.c_str());
}

}  // namespace mailsys
