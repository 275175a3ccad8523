// Any bytes through the message parser: no crash, and every text within its
// limit and free of what the rules forbid.
#include <cstdint>
#include <cstdlib>

#include "suite/mailsys/mime_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mailsys::ParsedMessage out;
  if (!mailsys::ParseMessage({reinterpret_cast<const char*>(data), size}, out)) return 0;
  const mailsys::MailMessage& m = out.message;
  if (m.subject.size() > mailsys::kMaxSubjectBytes || m.body.size() > mailsys::kMaxBodyBytes)
    abort();
  if (m.subject.find_first_of("\r\n") != std::string::npos) abort();
  for (size_t i = 0; i < m.body.size(); ++i) {
    if (m.body[i] == '\n' && (i == 0 || m.body[i - 1] != '\r')) abort();
  }
  for (const auto& a : out.attachments) {
    if (a.fileName.find_first_of("/\\") != std::string::npos ||
        a.fileName.find("..") != std::string::npos)
      abort();
  }
  return 0;
}
