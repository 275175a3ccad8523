// instqueue: the files that wait to be installed on a user's handheld.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "suite/instqueue/instqueue.h"

namespace {

constexpr const char* kUsage =
    "usage: instqueue kinds\n"
    "       instqueue add USER KIND FILE [--as NAME]\n"
    "       instqueue list USER KIND\n"
    "       instqueue remove USER KIND NAME\n"
    "       instqueue folder USER KIND\n"
    "\n"
    "USER is the account's name as the user list shows it. KIND is a kind's code\n"
    "or its name, as kinds lists them (code, name, folder, filter, conduit).\n"
    "add copies FILE into the queue, under its own name unless --as gives one.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "instqueue: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Turns a queue result into a message and the exit status 1; a wrong command line gets 2 from
// Usage.
int Failed(const std::string& what, int32_t result) {
  const char* why;
  switch (result) {
    case INSTQUEUE_NO_USER:
      why = "no such user";
      break;
    case INSTQUEUE_NOT_FOUND:
      why = "not found";
      break;
    case INSTQUEUE_REFUSED:
      why = "refused: the name or a folder on the way would lead outside the queue";
      break;
    case INSTQUEUE_FAILED:
      // Only this result takes its reason from errno, so callers must come here directly after the
      // failed call, before another one can overwrite it.
      why = std::strerror(errno);
      break;
    default:
      why = "not acceptable";
      break;
  }
  std::fprintf(stderr, "instqueue: %s: %s\n", what.c_str(), why);
  return 1;
}

struct Kind {
  InstallKindRecord record;
  std::string name;
};

// Collects the kinds afresh on each call. Both getters report success with a positive value; a
// kind that lacks either its record or its name is left out, so a position in the result need not
// be the library's index.
std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  for (int32_t i = 0; i < CountInstallKinds(); ++i) {
    Kind kind{};
    int32_t size = sizeof kind.record;
    char name[256];
    int32_t nameSize = sizeof name;
    if (GetInstallKindRecord(i, &kind.record, &size) <= 0) continue;
    if (GetInstallKindName(i, name, &nameSize) <= 0) continue;
    kind.name = name;
    kinds.push_back(kind);
  }
  return kinds;
}

// Matches the name without regard to case, or the code as decimal text: for code 1, "1" matches
// but "01" does not. The first match in the library's order wins.
std::optional<int32_t> KindCode(const char* text) {
  for (const Kind& kind : Kinds()) {
    if (strcasecmp(kind.name.c_str(), text) == 0 || std::to_string(kind.record.code) == text) {
      return kind.record.code;
    }
  }
  return std::nullopt;
}

int ListKinds() {
  for (const Kind& kind : Kinds()) {
    std::printf("%d\t%s\t%s\t%s\t%s\n", kind.record.code, kind.name.c_str(), kind.record.directory,
                kind.record.filter, kind.record.library);
  }
  return 0;
}

// Asks for one name after another by index, as there is no count to loop to; the not-found result
// is the normal end. Another error ends the list with status 1, even after some names have been
// printed.
int List(const char* user, int32_t code) {
  for (int32_t i = 0;; ++i) {
    std::vector<char> name(256);
    int32_t size = static_cast<int32_t>(name.size());
    int32_t result = GetPendingInstallName(user, code, i, name.data(), &size);
    if (result == INSTQUEUE_NOT_FOUND) return 0;  // past the last, or nothing queued yet
    if (result != INSTQUEUE_OK) return Failed(std::string("list for ") + user, result);
    std::printf("%s\n", name.data());
  }
}

int Folder(const char* user, int32_t code) {
  std::vector<char> path(4096);
  int32_t size = static_cast<int32_t>(path.size());
  int32_t result = GetPendingInstallFolder(user, code, path.data(), &size);
  if (result != INSTQUEUE_OK) return Failed(std::string("folder for ") + user, result);
  std::printf("%s\n", path.data());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "kinds") return argc == 2 ? ListKinds() : Usage("kinds takes no arguments");
  // Checked before the number of arguments, so that a mistyped command is reported as such and not
  // as a missing user or kind.
  if (command != "add" && command != "list" && command != "remove" && command != "folder") {
    return Usage("unknown command " + command);
  }
  if (argc < 4) return Usage(command + " needs a user and a kind");
  const char* user = argv[2];
  // Resolved once for the four commands that take a kind. A wrong kind is therefore reported
  // before a wrong number of further arguments.
  std::optional<int32_t> code = KindCode(argv[3]);
  if (!code) return Usage(std::string("no install kind ") + argv[3]);
  if (command == "list")
    return argc == 4 ? List(user, *code) : Usage("list takes a user and a kind");
  if (command == "folder") {
    return argc == 4 ? Folder(user, *code) : Usage("folder takes a user and a kind");
  }
  if (command == "remove") {
    if (argc != 5) return Usage("remove needs a user, a kind and a name");
    int32_t result = RemovePendingInstall(user, *code, argv[4]);
    return result == INSTQUEUE_OK ? 0 : Failed(std::string("remove ") + argv[4], result);
  }
  // add
  const char* name = nullptr;
  // With --as NAME there are exactly 7 arguments, counting the program's name, and without it 5.
  // Any other form, including 7 with a different word in this place, ends in Usage. name stays
  // null when --as is absent.
  if (argc == 7 && std::strcmp(argv[5], "--as") == 0) {
    name = argv[6];
  } else if (argc != 5) {
    return Usage("add needs a user, a kind and a file, then perhaps --as NAME");
  }
  int32_t result = QueueInstallFile(user, *code, argv[4], name);
  return result == INSTQUEUE_OK ? 0 : Failed(std::string("add ") + argv[4], result);
}
