// condreg: the suite's conduit registry from the command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "suite/condreg/condreg.h"

namespace {

constexpr const char* kUsage =
    "usage: condreg register CREATOR --file NAME [--kind 0|1] [--priority N]\n"
    "                        [--name TEXT] [--title TEXT] [--directory NAME]\n"
    "                        [--settings-key KEY] [--local-file NAME] [--remote-database NAME]\n"
    "       condreg list\n"
    "       condreg remove CREATOR\n"
    "       condreg backup [NAME | --clear]\n"
    "       condreg help-path [PATH | --clear]\n"
    "\n"
    "CREATOR is four characters (\"memo\"). register replaces every value of an\n"
    "earlier registration; the kind defaults to 0 and the priority to 2 (0 runs\n"
    "first). list writes one line per conduit in running order, its values\n"
    "separated by tabs, after a line that names them.\n";

// Returns the exit status for a wrong command line, 2, so that callers can write return
// Usage(...). Failed gives 1 for a request the registry turned down.
int Usage(const char* problem) {
  std::fprintf(stderr, "condreg: %s\n%s", problem, kUsage);
  return 2;
}

int Failed(const std::string& what, int32_t result) {
  const char* why = result == CONDREG_BAD_ARGUMENT   ? "a value is not acceptable"
                    : result == CONDREG_NOT_FOUND    ? "not registered"
                    : result == CONDREG_STORE_FAILED ? "the settings store could not be written"
                                                     : "failed";
  std::fprintf(stderr, "condreg: %s: %s\n", what.c_str(), why);
  return 1;
}

// Reads a plain decimal number from 0 to max; out changes only on success. The first character
// must be a digit because strtol would also take leading blanks and a sign. With max 1, "1"
// passes, while "", "+1", "1x" and "2" fail. max has to fit in int32_t for the cast to keep the
// value.
bool ParseNumber(const char* text, long max, int32_t& out) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it on success, so an old error would
  // otherwise fail a good number.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > max) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// Fetches a text of unknown length from a registry getter. size goes in as the buffer's capacity;
// when the getter answers that the buffer is too small, size is taken as the capacity to allocate
// for a second try. If that fails too, for instance because the text grew in between, the result
// is empty. The buffer starts zero-filled, so a getter that fails without writing also yields an
// empty text.
template <class Query>
std::string Text(Query query) {
  std::vector<char> buffer(512);
  int32_t size = static_cast<int32_t>(buffer.size());
  if (query(buffer.data(), &size) == CONDREG_BUFFER_TOO_SMALL && size > 0) {
    buffer.assign(static_cast<size_t>(size), '\0');
    if (query(buffer.data(), &size) != CONDREG_OK) return "";
  }
  return buffer.data();
}

// argv[0] is the creator, and option and value pairs follow from argv[1]. A text option may appear
// once; for --kind and --priority the last one counts. The registry is not touched until the whole
// line has been parsed.
int Register(int argc, char** argv) {
  if (argc < 1) return Usage("register needs a creator");
  std::map<std::string, std::string> texts;
  int32_t kind = CONDREG_KIND_APPLICATION;
  int32_t priority = 2;
  static const char* const kTextOptions[] = {"--file",           "--name",         "--title",
                                             "--directory",      "--settings-key", "--local-file",
                                             "--remote-database"};
  for (int i = 1; i < argc; i += 2) {
    std::string option = argv[i];
    if (i + 1 >= argc) return Usage((option + " needs a value").c_str());
    const char* value = argv[i + 1];
    if (option == "--kind") {
      if (!ParseNumber(value, 1, kind)) return Usage("the kind is 0 or 1");
    } else if (option == "--priority") {
      if (!ParseNumber(value, 65535, priority)) return Usage("the priority is 0 to 65535");
    } else if (std::find(std::begin(kTextOptions), std::end(kTextOptions), option) !=
               std::end(kTextOptions)) {
      if (texts.count(option)) return Usage((option + " given twice").c_str());
      texts[option] = value;
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }
  // operator[] adds an empty entry for a missing option, so a missing --file and an empty one are
  // refused alike.
  if (texts["--file"].empty()) return Usage("register needs --file");
  // An option that was not given yields "". The pointers stay good through RegisterConduit because
  // a map does not move its strings when later lookups insert more entries, and texts outlives the
  // call.
  auto text = [&](const char* option) { return texts[option].c_str(); };
  CondRegConduit conduit{argv[0],
                         kind,
                         priority,
                         text("--file"),
                         text("--name"),
                         text("--title"),
                         text("--directory"),
                         text("--settings-key"),
                         text("--local-file"),
                         text("--remote-database")};
  int32_t result = RegisterConduit(&conduit);
  return result == CONDREG_OK ? 0 : Failed(std::string("register ") + argv[0], result);
}

int List() {
  std::printf(
      "creator\tkind\tpriority\tfile\tname\ttitle\tdirectory\tsettings-key\t"
      "local-file\tremote-database\n");
  int32_t count = CountRegisteredConduits();
  for (int32_t i = 0; i < count; ++i) {
    char creator[8];
    // Set anew in each round, since the call gets a pointer to it and may change it.
    int32_t size = sizeof creator;
    // The count was taken before the loop, so an entry that can no longer be read is skipped and
    // the rest are still listed.
    if (GetRegisteredCreatorByIndex(i, creator, &size) != CONDREG_OK) continue;
    int32_t priority = 0;
    int32_t kind = GetConduitKind(creator);
    if (kind < 0 || GetConduitPriority(creator, &priority) != CONDREG_OK) continue;  // just removed
    using Getter = int32_t (*)(const char*, char*, int32_t*);
    std::printf("%s\t%d\t%d", creator, kind, priority);
    // The order of these getters must match the column names printed at the top of the list.
    for (Getter get :
         {GetConduitFileName, GetConduitExtraName, GetConduitTitle, GetConduitDirectory,
          GetConduitSettingsKey, GetConduitLocalFile, GetConduitRemoteDatabase}) {
      std::string value = Text([&](char* b, int32_t* s) { return get(creator, b, s); });
      std::printf("\t%s", value.c_str());
    }
    std::printf("\n");
  }
  return 0;
}

// Shows, sets or clears one of the registry's own texts.
int Setting(int argc, char** argv, const char* what, int32_t (*get)(char*, int32_t*),
            int32_t (*set)(const char*)) {
  // argc and argv hold only what follows the command word: nothing shows the text, one value sets
  // it.
  if (argc > 1) return Usage((std::string(what) + " takes one value").c_str());
  if (argc == 0) {
    std::string value = Text(get);
    if (value.empty()) {
      std::fprintf(stderr, "condreg: no %s is set\n", what);
      return 1;
    }
    std::printf("%s\n", value.c_str());
    return 0;
  }
  // The registry clears a text when it is set to "". Only --clear may lead there: an empty
  // argument, such as an unset shell variable in quotes, is refused below.
  const char* value = std::strcmp(argv[0], "--clear") == 0 ? "" : argv[0];
  if (*value == '\0' && std::strcmp(argv[0], "--clear") != 0) {
    return Usage((std::string(what) + ": use --clear to remove it").c_str());
  }
  int32_t result = set(value);
  return result == CONDREG_OK ? 0 : Failed(std::string("set ") + what, result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  std::string command = argv[1];
  // Skips the program's name and the command word, so that argv[0] in Register is the creator.
  if (command == "register") return Register(argc - 2, argv + 2);
  if (command == "list") return argc == 2 ? List() : Usage("list takes no arguments");
  if (command == "remove") {
    if (argc != 3) return Usage("remove needs one creator");
    int32_t result = UnregisterConduit(argv[2]);
    return result == CONDREG_OK ? 0 : Failed(std::string("remove ") + argv[2], result);
  }
  if (command == "backup") {
    return Setting(argc - 2, argv + 2, "backup conduit", GetBackupConduitFile,
                   SetBackupConduitFile);
  }
  if (command == "help-path") {
    return Setting(argc - 2, argv + 2, "help path", GetHelpBasePath, SetHelpBasePath);
  }
  // Help that was asked for goes to standard output with status 0, unlike the same text after a
  // mistake.
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Usage(("unknown command " + command).c_str());
}
