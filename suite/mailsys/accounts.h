// Mail accounts and their passwords: a profile file of the user's, kept
// private. Each section is one account:
//   [ann]
//   Name=Ann Lee
//   Address=ann@example.org
//   Password=secret        (absent: no password asked)
//   Maildir=/home/ann/Maildir   (default ~/Maildir)
//   Sendmail=/usr/sbin/sendmail
//   AddressBook=/home/ann/.config/tandry/mail/addressbook.txt
// Without the file there is one account, the login user's, on ~/Maildir.
// A file that its group or others may read is refused: it holds passwords.
#pragma once

#include <string>
#include <string_view>

#include "suite/mailsys/status.h"

namespace mailsys {

struct Account {
  std::string name;  // the section's name
  std::string displayName;
  std::string address;
  std::string password;
  bool hasPassword = false;
  std::string maildir;
  std::string sendmail;
  std::string addressBook;
};

// $ConfigDir/mail/accounts.ini, or $TANDRY_MAIL_ACCOUNTS when set.
std::string AccountsFilePath();
// The account of that name (ignoring case), or the file's first one for an
// empty name.
Status FindAccount(std::string_view name, Account& out);

}  // namespace mailsys
