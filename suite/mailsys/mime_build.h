// An outgoing message as MIME through GMime: the account as sender, names
// and the subject in encoded words where they need them, the body as text
// in the smallest charset that holds it, quoted-printable or base64 as fits,
// LF line ends (the transfer agent's local form).
#pragma once

#include <string>

#include "suite/mailsys/accounts.h"
#include "suite/mailsys/mail_types.h"

namespace mailsys {

std::string BuildMessage(const Account& from, const OutgoingMail& mail);

}  // namespace mailsys
