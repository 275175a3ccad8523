/*
 * Turns an account name into a filled-in Account. FindAccount reads the whole file through
 * ReadPrivateFile, parses it as a profile document, picks the named or first section and lets
 * FillDefaults complete what is empty. A missing file leads to one account built from the login
 * user, while a file that is refused or cannot be opened is an error. Nothing is kept between
 * calls, so a change to the file or the environment counts at the next look-up.
 */
#include "suite/mailsys/accounts.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/paths.h"
#include "platform/profile/profile_document.h"

namespace mailsys {
namespace {

// FindAccount's buffer is sized from the file's length, so this bounds the allocation to 1 MiB.
constexpr size_t kMaxAccountsFileBytes = size_t{1} << 20;

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/";
}

// Unlike HomeDir, this asks the password database first; USER counts only when the user id has no
// entry there.
std::string LoginName() {
  if (passwd* pw = getpwuid(getuid())) return pw->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "user";
}

// The buffer starts zeroed and its last byte is held back, so the text is terminated even if the
// host name is cut.
std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host[0] ? host : "localhost";
}

// Goes by emptiness, so a key written with an empty value gets the default just as an absent one
// does.
void FillDefaults(Account& a) {
  if (a.maildir.empty()) a.maildir = platform::JoinPath(HomeDir(), "Maildir");
  if (a.sendmail.empty()) a.sendmail = "/usr/sbin/sendmail";
  if (a.addressBook.empty()) {
    a.addressBook = platform::JoinPath(platform::ConfigDir(), "mail/addressbook.txt");
  }
  if (a.address.empty()) a.address = LoginName() + "@" + HostName();
}

// Opened without following a link or blocking; the mode is checked on the
// file that is read, not on a name another program could swap.
Status ReadPrivateFile(const std::string& path, std::string& out, bool& missing) {
  missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // Only a file that does not exist counts as missing. Other failures, such as no permission or
    // a symbolic link, stay errors and do not fall back to the login user's account.
    if (errno == ENOENT) {
      missing = true;
      return Status::Ok();
    }
    return Status::Fail(Error::kIo, path + ": " + std::strerror(errno));
  }
  struct stat st;
  Status result;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = Status::Fail(Error::kIo, path + ": not a regular file");
  } else if (st.st_mode & 077) {
    // The mask 077 covers all group and other bits: 0640 is refused, 0600 and 0400 pass.
    result = Status::Fail(Error::kAccountsFileUnsafe,
                          path + ": others may read this file of passwords; make it mode 0600");
  } else if (static_cast<size_t>(st.st_size) > kMaxAccountsFileBytes) {
    result = Status::Fail(Error::kIo, path + ": too large");
  } else {
    out.assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < out.size()) {
      ssize_t n = read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank after fstat ends the loop early; this drops the unfilled tail.
    out.resize(got);
  }
  close(fd);
  return result;
}

// Takes the text between the brackets of the first line that opens with '[' after blanks and has a
// ']'. "  [ann]" gives "ann"; a line "[ann" is passed over.
std::string FirstSectionName(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
    size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string_view::npos && line[lead] == '[') {
      size_t close = line.find(']', lead);
      if (close != std::string_view::npos)
        return std::string(line.substr(lead + 1, close - lead - 1));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return {};
}

}  // namespace

std::string AccountsFilePath() {
  if (const char* p = std::getenv("TANDRY_MAIL_ACCOUNTS"); p && *p) return p;
  return platform::JoinPath(platform::ConfigDir(), "mail/accounts.ini");
}

Status FindAccount(std::string_view name, Account& out) {
  out = Account{};
  std::string bytes;
  bool missing = false;
  std::string path = AccountsFilePath();
  if (Status s = ReadPrivateFile(path, bytes, missing); !s.ok()) return s;
  if (missing) {
    out.name = LoginName();
    // Without a file only the login name, in any case, or an empty name finds the account.
    if (!name.empty() && strcasecmp(std::string(name).c_str(), out.name.c_str()) != 0) {
      return Status::Fail(Error::kNoAccount, "no account " + std::string(name));
    }
    FillDefaults(out);
    return Status::Ok();
  }
  platform::profile::Document doc(bytes);
  std::string section = name.empty() ? FirstSectionName(bytes) : std::string(name);
  auto span = section.empty() ? std::nullopt : doc.FindSection(section);
  if (!span) return Status::Fail(Error::kNoAccount, "no account " + section + " in " + path);
  // An absent key reads as empty text, so present is what tells "Password=" (a password that is
  // empty) from no Password line at all.
  auto value = [&](std::string_view key, bool* present = nullptr) {
    auto line = doc.FindKey(*span, key);
    if (present) *present = line.has_value();
    return line ? doc.ValueAt(*line) : std::string();
  };
  out.name = section;
  out.displayName = value("Name");
  out.address = value("Address");
  out.password = value("Password", &out.hasPassword);
  out.maildir = platform::NormalizeSeparators(value("Maildir"));
  out.sendmail = value("Sendmail");
  out.addressBook = value("AddressBook");
  FillDefaults(out);
  return Status::Ok();
}

}  // namespace mailsys
