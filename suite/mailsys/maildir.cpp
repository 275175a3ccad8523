/*
 * Lists, finds, flags and delivers messages in a Maildir, using file names and renames in place of
 * locks. ListFolder and EntryOf turn directory entries into ids and flags for List and Find;
 * AddFlag builds on Find to rename a message. Deliver writes under tmp/ and renames the finished
 * file into cur/. No listing is cached, since other programs may move files between any two steps.
 */
#include "suite/mailsys/maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/files/paths.h"
#include "platform/text/format.h"
#include "suite/mailsys/write_all.h"

namespace mailsys {
namespace {

// A regular file, told by the directory entry where the file system says
// so, so that a large folder costs no stat per message.
bool IsMessageFile(const std::string& path, unsigned char type) {
  if (type == DT_REG) return true;
  // Links and entries of unknown type need stat, which follows the link, so a link to a regular
  // file counts as a message.
  if (type != DT_UNKNOWN && type != DT_LNK) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "12.M3P4Q1.host:2,FS" gives id "12.M3P4Q1.host" and flags "FS". A suffix that does not start
// with ":2," leaves the flags empty.
Maildir::Entry EntryOf(std::string_view name, std::string path) {
  size_t colon = name.find(':');
  Maildir::Entry entry;
  entry.id = std::string(name.substr(0, colon));
  if (colon != std::string_view::npos && name.substr(colon).starts_with(":2,")) {
    entry.flags = std::string(name.substr(colon + 3));
  }
  entry.path = std::move(path);
  return entry;
}

// Every message of one sub-folder; with only set, just the one of that id.
void ListFolder(const std::string& root, const char* sub, std::vector<Maildir::Entry>& out,
                std::string_view only = {}) {
  std::string folder = platform::JoinPath(root, sub);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string_view name(e->d_name);
    if (name.empty() || name[0] == '.') continue;
    // The id must be the whole name or end at a colon, so "12" does not match "123:2,S".
    if (!only.empty() && !(name == only || (name.starts_with(only) && name[only.size()] == ':'))) {
      continue;
    }
    std::string path = platform::JoinPath(folder, name);
    if (!IsMessageFile(path, e->d_type)) continue;
    out.push_back(EntryOf(name, std::move(path)));
  }
  closedir(dir);
}

}  // namespace

// The id becomes part of a path: a slash would lead to another folder, and a zero byte would cut
// the name short in system calls.
bool Maildir::ValidId(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos && id.size() <= 1024;
}

std::string Maildir::NewUniqueName() {
  static std::atomic<unsigned> counter{0};
  timeval tv;
  gettimeofday(&tv, nullptr);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string h;
  // A slash would break the path, and a colon would be taken by EntryOf for the start of the
  // flags.
  for (char* p = host; *p; ++p) h += (*p == '/' || *p == ':') ? '_' : *p;
  if (h.empty()) h = "localhost";
  // The counter keeps names apart when one process makes two within the same microsecond.
  return platform::FormatPrintf("%lld.M%ldP%dQ%u.%s", static_cast<long long>(tv.tv_sec),
                                static_cast<long>(tv.tv_usec), static_cast<int>(getpid()),
                                counter.fetch_add(1) + 1, h.c_str());
}

std::vector<Maildir::Entry> Maildir::List() const {
  std::vector<Entry> out;
  ListFolder(root_, "new", out);
  ListFolder(root_, "cur", out);
  // Sorting has to come before unique, which drops only neighbours that are equal.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // A file caught in both folders while another program moved it counts once.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Entry& a, const Entry& b) { return a.id == b.id; }),
            out.end());
  return out;
}

std::optional<Maildir::Entry> Maildir::Find(std::string_view id) const {
  if (!ValidId(id)) return std::nullopt;
  std::vector<Entry> found;
  std::string fresh = platform::JoinPath(platform::JoinPath(root_, "new"), id);
  struct stat st;
  // Tries the plain name in new/ first, which saves listing a folder. A message that leaves new/
  // for cur/ after this is still met by the listing of cur/ below.
  if (stat(fresh.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return EntryOf(id, fresh);
  ListFolder(root_, "cur", found, id);
  if (found.empty()) ListFolder(root_, "new", found, id);  // moved back by another program
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

Status Maildir::AddFlag(std::string_view id, char flag) const {
  if (!ValidId(id)) return Status::Fail(Error::kBadId);
  // ENOENT from rename means the file moved after Find, so a second round looks it up under its
  // present name and flags. After two losses the message is reported as gone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<Entry> e = Find(id);
    if (!e) return Status::Fail(Error::kNoMessage);
    std::string flags = e->flags;
    if (flags.find(flag) == std::string::npos) flags += flag;
    // Flags are kept sorted: adding F to "S" gives "FS".
    std::sort(flags.begin(), flags.end());
    std::string target =
        platform::JoinPath(platform::JoinPath(root_, "cur"), e->id + ":2," + flags);
    // The message is already in cur/ with this flag, so there is nothing to rename.
    if (target == e->path) return Status::Ok();
    if (rename(e->path.c_str(), target.c_str()) == 0) return Status::Ok();
    if (errno != ENOENT) return Status::Fail(Error::kIo, std::strerror(errno));
  }
  return Status::Fail(Error::kNoMessage);
}

Status Maildir::Deliver(std::string_view folder, std::string_view bytes, std::string_view flags,
                        std::string* id) const {
  std::string base = folder.empty() ? root_ : platform::JoinPath(root_, folder);
  for (const char* sub : {"tmp", "new", "cur"}) {
    if (!platform::MakeDirs(platform::JoinPath(base, sub))) {
      return Status::Fail(Error::kIo, "cannot make " + base);
    }
  }
  std::string name = NewUniqueName();
  std::string tmp = platform::JoinPath(platform::JoinPath(base, "tmp"), name);
  // O_EXCL makes a name that is already taken an error, so an existing file is not overwritten.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Status::Fail(Error::kIo, std::strerror(errno));
  // The bytes are synced before the rename, so a message does not appear in cur/ ahead of its
  // content. On the next line close stands left of && so that it runs even after a failed write.
  bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  std::string target =
      platform::JoinPath(platform::JoinPath(base, "cur"), name + ":2," + std::string(flags));
  if (!written || rename(tmp.c_str(), target.c_str()) != 0) {
    // Saved first because unlink may change errno.
    int err = errno;
    unlink(tmp.c_str());
    return Status::Fail(Error::kIo, std::strerror(err));
  }
  // The id goes out without the flags, in the form Find and AddFlag expect, and only once the
  // message is in place.
  if (id) *id = name;
  return Status::Ok();
}

}  // namespace mailsys
