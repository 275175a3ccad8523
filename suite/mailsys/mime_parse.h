// One message file read through GMime into the provider's form: header texts
// decoded (encoded words, any charset) and unfolded, the body taken from the
// text parts (the plain one of an alternative), transfer encodings undone,
// everything turned to Windows-1252 with CR LF lines and cut to its limit.
// Attachments come with their decoded bytes; nothing is written to disk here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/mailsys/mail_types.h"

namespace mailsys {

struct ParsedAttachment {
  std::string fileName;  // cleaned
  std::string mimeType;
  std::string content;
};

struct ParsedMessage {
  MailMessage message;  // id, unread and attachments' paths left for the caller
  std::vector<ParsedAttachment> attachments;
};

// False for bytes that hold no message at all.
bool ParseMessage(std::string_view bytes, ParsedMessage& out);

// Decoded Date: text to a time; 0 when it has none GMime can read.
int64_t ParseDateHeader(std::string_view text);

}  // namespace mailsys
