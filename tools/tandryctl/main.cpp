// tandryctl: sends one command to the running manager over its command
// socket and prints the manager's answer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "manager/instance/manager_command.h"
#include "manager/instance/single_instance.h"

namespace {

// One row serves the help text, the look-up and the choice of timeout. takesUser affects the help
// alone: main sends a user id, 0 by default, with every command.
struct Command {
  const char* name;
  uint32_t code;
  bool takesUser;
  bool opensDialog;  // answers only once its dialog is closed
  const char* what;
};

constexpr Command kCommands[] = {
    {"ping", instance::MGRCMD_PING, false, false, "answers 48837 (0xBEC5)"},
    {"exit", instance::MGRCMD_EXIT, false, false,
     "ends the manager without asking, unless a session runs"},
    {"session-query", instance::MGRCMD_SESSION_QUERY, false, false,
     "-1 while a session runs, else 0"},
    {"reload-settings", instance::MGRCMD_RELOAD_SETTINGS, false, false,
     "reopens the connections: 0 when one is open, else -1"},
    {"custom", instance::MGRCMD_CUSTOM, true, true, "the Custom dialog for the user id"},
    {"setup", instance::MGRCMD_SETUP, false, true, "the Setup sheet"},
    {"view-log", instance::MGRCMD_VIEW_LOG, true, true, "the log of the user id"},
    {"file-link", instance::MGRCMD_FILE_LINK, true, true, "File Link for the user id"},
    {"device-arrived", instance::MGRCMD_DEVICE_ARRIVED, false, false, "a serial device arrived"},
    {"device-removed", instance::MGRCMD_DEVICE_REMOVED, false, false, "a serial device went"},
};

// The caller picks the stream: --help was asked for and goes to standard output, while a usage
// error keeps standard output free for answers.
void PrintHelp(FILE* out) {
  std::fprintf(out,
               "usage: tandryctl [--timeout MS] COMMAND [USER-ID]\n"
               "\n"
               "Sends COMMAND to the running Tandry Manager of this user and prints its\n"
               "answer, a signed number, on a line of its own. COMMAND is a name below or a\n"
               "code (decimal or 0x hexadecimal); USER-ID (default 0: the last user) goes\n"
               "with the commands that take one. A command that the manager refuses while a\n"
               "session or one of its dialogs is open answers 0; one that arrives while\n"
               "another command is handled answers -1.\n"
               "\n");
  for (const Command& c : kCommands) {
    std::fprintf(out, "  %-16s %#6x  %s%s\n", c.name, c.code, c.what,
                 c.takesUser ? " (USER-ID)" : "");
  }
  std::fprintf(out,
               "\n"
               "--timeout MS  how long to wait for the answer; 0 waits as long as it takes.\n"
               "              Default: 5000, and 0 for the commands that open a dialog.\n"
               "\n"
               "Exit status: 0 with an answer, 1 when no manager answered, 2 for a usage error.\n");
}

// Returns the exit status 2, so that main can report a problem and leave in one statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "tandryctl: %s\n", problem.c_str());
  PrintHelp(stderr);
  return 2;
}

// Base 0 accepts decimal, 0x hexadecimal and, with a leading 0, octal, so "010" is 8. Trailing
// characters, as in "5x", stop the parse before the end and give no value; errno is cleared first
// because strtoll sets it only on a failure such as overflow.
std::optional<long long> Number(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  std::optional<int> timeoutMs;
  // Options must come before the command, as the loop ends at the first argument without two
  // dashes. A single "-" is fine to test, since its second character is the terminating zero.
  for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
    const std::string option = argv[at];
    if (option == "--help") {
      PrintHelp(stdout);
      return 0;
    }
    if (option != "--timeout") return Usage("unknown option " + option);
    // Steps on to the value, and the loop's own increment then steps past it. With nothing after
    // --timeout the result is empty and ends in the usage error.
    const std::optional<long long> ms = ++at < argc ? Number(argv[at]) : std::nullopt;
    // The limit is one day, 86400000 ms, which fits the int it is cast to.
    if (!ms || *ms < 0 || *ms > 24LL * 3600 * 1000) return Usage("--timeout needs milliseconds");
    timeoutMs = static_cast<int>(*ms);
  }
  if (at >= argc) return Usage("no command");
  const std::string name = argv[at++];
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (name == c.name) command = &c;
  }
  uint32_t code = 0;
  if (command) {
    code = command->code;
  } else if (const std::optional<long long> n = Number(name.c_str());
             n && *n >= 0 && *n <= 0xFFFFFFFFLL) {
    code = static_cast<uint32_t>(*n);
    // A code given as a number is matched back to its row, so that a dialog command still gets its
    // unlimited wait. A code without a row is sent all the same, with the default timeout.
    for (const Command& c : kCommands) {
      if (c.code == code) command = &c;
    }
  } else {
    return Usage("unknown command " + name);
  }
  int32_t user = 0;
  if (at < argc) {
    const std::optional<long long> n = Number(argv[at++]);
    // Accepts the signed and the unsigned spelling of a 32-bit id: 4294967295 and -1 both become
    // -1.
    if (!n || *n < INT32_MIN || *n > 0xFFFFFFFFLL) return Usage("the user id is not a number");
    user = static_cast<int32_t>(static_cast<uint32_t>(*n));
  }
  if (at < argc) return Usage("too many arguments");

  // An explicit --timeout wins, even 0. Otherwise a dialog command waits without limit, because
  // its answer comes when the user closes the dialog.
  const int wait =
      timeoutMs.value_or(command && command->opensDialog ? 0 : instance::kCommandTimeoutMs);
  const std::optional<int32_t> answer = instance::SendToFirstInstance(code, user, wait);
  if (!answer) {
    std::fprintf(stderr, "tandryctl: no Tandry Manager answered\n");
    return 1;
  }
  // An answer of -1 is still an answer: it is printed, and the exit status stays 0.
  std::printf("%d\n", *answer);
  return 0;
}
