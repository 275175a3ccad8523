/*
 * Turns an OutgoingMail into the text of a MIME message by filling one GMimeMessage step by step:
 * addresses, subject, date, id and optional headers first, then a single text/plain body, then the
 * whole tree as a string. Texts go through Header, which unfolds them and makes UTF-8 of them,
 * since GMime expects UTF-8.
 */
#include "suite/mailsys/mime_build.h"

#include <gmime/gmime.h>

#include "suite/mailsys/gmime_init.h"
#include "suite/mailsys/maildir.h"
#include "suite/mailsys/text_forms.h"

namespace mailsys {
namespace {

// Originators also land in the default branch, so the caller has to skip them before asking, or
// they would become To recipients.
GMimeAddressType TypeOf(RecipientKind kind) {
  switch (kind) {
    case RecipientKind::kCc:
      return GMIME_ADDRESS_TYPE_CC;
    case RecipientKind::kBcc:
      return GMIME_ADDRESS_TYPE_BCC;
    default:
      return GMIME_ADDRESS_TYPE_TO;
  }
}

std::string Header(std::string_view text) {
  return Windows1252ToUtf8(UnfoldHeader(text));
}

}  // namespace

std::string BuildMessage(const Account& from, const OutgoingMail& mail) {
  EnsureGMime();
  GMimeMessage* msg = g_mime_message_new(TRUE);
  g_mime_message_add_mailbox(msg, GMIME_ADDRESS_TYPE_FROM, Header(from.displayName).c_str(),
                             from.address.c_str());
  for (const Recipient& r : mail.recipients) {
    if (r.kind == RecipientKind::kOriginator || r.address.empty()) continue;
    g_mime_message_add_mailbox(msg, TypeOf(r.kind), Header(r.name).c_str(),
                               Header(r.address).c_str());
  }
  g_mime_message_set_subject(msg, Header(mail.subject).c_str(), "utf-8");
  // A date of 0 means now. GLib gives null for a time it can't represent, and then no date is set.
  GDateTime* date =
      mail.date ? g_date_time_new_from_unix_local(mail.date) : g_date_time_new_now_local();
  if (date) {
    g_mime_message_set_date(msg, date);
    g_date_time_unref(date);
  }
  std::string host = Maildir::NewUniqueName();
  g_mime_message_set_message_id(msg, (host + "@tandry").c_str());
  GMimeObject* top = GMIME_OBJECT(msg);
  if (mail.receiptRequested) {
    g_mime_object_set_header(top, "Disposition-Notification-To", from.address.c_str(), nullptr);
  }
  if (mail.priority == Priority::kHigh) g_mime_object_set_header(top, "X-Priority", "1", nullptr);
  if (mail.priority == Priority::kLow) g_mime_object_set_header(top, "X-Priority", "5", nullptr);
  if (!mail.conversationId.empty()) {
    g_mime_object_set_header(top, "References", Header(mail.conversationId).c_str(), nullptr);
  }

  GMimeTextPart* body = g_mime_text_part_new_with_subtype("plain");
  std::string text = Windows1252ToUtf8(ToLf(mail.body));
  g_mime_text_part_set_text(body, text.c_str());
  GMimePart* part = GMIME_PART(body);
  g_mime_part_set_content_encoding(
      part, g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
  g_mime_message_set_mime_part(msg, GMIME_OBJECT(body));
  // The message holds its own reference to the body, so only the local one is dropped here.
  g_object_unref(body);

  char* bytes = g_mime_object_to_string(top, nullptr);
  std::string out = bytes ? bytes : "";
  g_free(bytes);
  g_object_unref(msg);
  return out;
}

}  // namespace mailsys
