// The user's address book: a text file, one entry a line, "Name <address>"
// or a bare address; blank lines and lines starting with '#' are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/mailsys/mail_types.h"
#include "suite/mailsys/status.h"

namespace mailsys {

// A missing file is an empty book.
std::vector<Address> ReadAddressBook(const std::string& path);
std::vector<Address> ParseAddressBook(std::string_view bytes);

// The one entry whose name or address equals text, ignoring case (text may
// itself be "Name <address>"): kUnknownRecipient for none, kAmbiguousRecipient
// for more than one.
Status Resolve(const std::vector<Address>& book, std::string_view text, Address& out);

}  // namespace mailsys
