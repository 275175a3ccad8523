// A Maildir folder: messages in new/ and cur/, each named by its unique name
// and, in cur/, ":2," and its flags (S seen, T trashed). The unique name is
// the message's id: it stays when the flags change. Other programs deliver
// into and move files in the same folder at any time; every look-up lists
// the folder afresh and a move that loses its file to another program looks
// again once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/mailsys/status.h"

namespace mailsys {

class Maildir {
 public:
  explicit Maildir(std::string root) : root_(std::move(root)) {}

  struct Entry {
    std::string id;
    std::string path;
    std::string flags;  // sorted, as in the file name
  };

  const std::string& root() const { return root_; }
  // Every message of new/ and cur/, sorted by id.
  std::vector<Entry> List() const;
  std::optional<Entry> Find(std::string_view id) const;
  // The message moves to cur/ with the flag added.
  Status AddFlag(std::string_view id, char flag) const;
  // A new message in sub-folder folder (".Sent"; made when missing), through
  // tmp/ into cur/ with the given flags. The id it got goes to id.
  Status Deliver(std::string_view folder, std::string_view bytes, std::string_view flags,
                 std::string* id = nullptr) const;

  // An id as a caller may name it: not empty, no '/', not "." or "..".
  static bool ValidId(std::string_view id);
  // sec.M<usec>P<pid>Q<n>.<host>, unique within and across processes.
  static std::string NewUniqueName();

 private:
  std::string root_;
};

}  // namespace mailsys
