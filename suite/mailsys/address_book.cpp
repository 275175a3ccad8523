/*
 * Reads address book text into entries and matches what a user typed against them.
 * ParseAddressBook and Resolve both use Split, so a typed recipient is taken apart by the same
 * rules as a line of the book.
 */
#include "suite/mailsys/address_book.h"

#include <strings.h>

#include "platform/files/read_file.h"
#include "suite/mailsys/text_forms.h"

namespace mailsys {
namespace {

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// Equal lengths come first because strncasecmp is given only one length and the views need not be
// terminated.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Address Split(std::string_view entry) {
  size_t open = entry.rfind('<');
  size_t close = open == std::string_view::npos ? open : entry.find('>', open);
  if (close == std::string_view::npos) return {"", Cut(Trim(entry), kMaxAddressBytes)};
  std::string name = Trim(entry.substr(0, open));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return {Cut(name, kMaxNameBytes),
          Cut(Trim(entry.substr(open + 1, close - open - 1)), kMaxAddressBytes)};
}

}  // namespace

std::vector<Address> ParseAddressBook(std::string_view bytes) {
  std::vector<Address> book;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string line = Trim(bytes.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    Address a = Split(line);
    if (!a.address.empty()) book.push_back(std::move(a));
  }
  return book;
}

std::vector<Address> ReadAddressBook(const std::string& path) {
  std::string bytes;
  // A file that cannot be read also gives an empty book, in which Resolve finds nobody.
  if (!platform::ReadFile(path, size_t{4} << 20, bytes)) return {};
  return ParseAddressBook(bytes);
}

Status Resolve(const std::vector<Address>& book, std::string_view text, Address& out) {
  std::string wanted = Trim(text);
  if (wanted.empty()) return Status::Fail(Error::kUnknownRecipient);
  Address asGiven = Split(wanted);
  const Address* found = nullptr;
  for (const Address& a : book) {
    bool match = SameText(a.name, wanted) || SameText(a.address, wanted) ||
                 (!asGiven.name.empty() && SameText(a.address, asGiven.address));
    // Entries sharing an address count as one recipient, and the first is returned. Two entries
    // named Ann with different addresses are ambiguous.
    if (!match || (found && SameText(found->address, a.address))) continue;
    if (found) return Status::Fail(Error::kAmbiguousRecipient);
    found = &a;
  }
  if (!found) return Status::Fail(Error::kUnknownRecipient);
  out = *found;
  return Status::Ok();
}

}  // namespace mailsys
