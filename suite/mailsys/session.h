// One logged-on account's mail: the Maildir as the inbox, the address book,
// sending through the transfer agent with a copy in the Maildir's .Sent
// folder. The library shapes (Mapi32.so, mapibr16.so, vim32.so) sit on this.
//
// Attachments of a read are private copies: files of mode 0600 in a folder
// of mode 0700 that the session makes under $TMPDIR (or /tmp) and removes at
// logoff; one sub-folder per read, so equal names never meet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suite/mailsys/accounts.h"
#include "suite/mailsys/mail_types.h"
#include "suite/mailsys/maildir.h"
#include "suite/mailsys/status.h"

namespace mailsys {

struct ReadOptions {
  bool envelopeOnly = false;  // no body, no attachments
  bool peek = false;          // the message stays unread
  bool copyAttachments = true;
};

class Session {
 public:
  // The account of that name (the first for an empty one); a password set
  // for the account must match.
  static Status Logon(std::string_view account, std::string_view password,
                      std::unique_ptr<Session>& out);
  ~Session();  // removes the private copies, whatever the switches say
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Removes the private copies; the session can still be destroyed only.
  Status Logoff();

  const Account& account() const { return account_; }
  const Maildir& maildir() const { return maildir_; }

  // The inbox, messages not trashed, sorted by id.
  std::vector<Maildir::Entry> Inbox() const;
  // The first inbox id after seed (empty seed: the first of all, and a new
  // walk) whose length is at most maxIdBytes; kNoMoreMessages after the
  // last. Mail that arrives during a walk comes in the next one.
  Status NextMessage(std::string_view seed, size_t maxIdBytes, std::string& id) const;
  Status Read(std::string_view id, const ReadOptions& options, MailMessage& out);
  Status MarkRead(std::string_view id);
  Status Trash(std::string_view id);
  // Sent as the account, whatever the caller thinks the sender is.
  Status Send(const OutgoingMail& mail);
  Status ResolveName(std::string_view text, Address& out) const;
  std::vector<Address> AddressBook() const;

  // Deletes the copies a read made; other paths are left alone.
  void ReleaseAttachments(const MailMessage& message);
  bool IsPrivateCopy(std::string_view path) const;
  const std::string& privateFolder() const { return privateFolder_; }

 private:
  explicit Session(Account account);
  void RemovePrivateFolder();
  Status CopyAttachments(const std::vector<struct ParsedAttachment>& parsed, MailMessage& out);

  Account account_;
  Maildir maildir_;
  std::string privateFolder_;
  unsigned reads_ = 0;
  mutable std::vector<std::string> walk_;  // the inbox's ids when the walk began
};

}  // namespace mailsys
