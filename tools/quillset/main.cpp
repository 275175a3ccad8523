// quillset: the mail setup. Writes the Mail section of a user's sync.ini,
// keeping the values it is not given.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "conduits/mail/dialog/mail_setup.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/settings/password_scrambler.h"
#include "platform/files/paths.h"

namespace {

constexpr const char* kUsage =
    "usage: quillset /C USERFOLDER [--system TEXT] [--interface TEXT] [--user-account TEXT]\n"
    "                [--profile TEXT] [--post-office TEXT] [--gateway TEXT]\n"
    "                [--password-stdin | --no-password]\n"
    "\n"
    "Writes the section Mail of USERFOLDER/sync.ini; values not given keep what the file\n"
    "holds. --system names the mail system (empty: mail is not set up); --interface is\n"
    "mapi, mapi32, vim32 or notesvim32. --password-stdin reads the password from the\n"
    "first line of standard input (at most 32 characters). Each value holds at most 255\n"
    "characters and no line break.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "quillset: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// What the command line asked for. An optional without a value means the option was not given and
// the stored value stays; an empty string is a value of its own and replaces what is stored.
struct Options {
  std::string userFolder;
  std::optional<std::string> system, interface, userAccount, profile, postOffice, gateway;
  bool passwordFromInput = false;
  bool noPassword = false;
};

// Exactly kMailValueMax characters still pass. A line break is refused because the value has to
// stay on one line of the ini file.
bool Acceptable(std::string_view value) {
  return value.size() <= kMailValueMax && value.find_first_of("\r\n") == std::string_view::npos;
}

// Empty when the arguments are fine, else what is wrong.
std::string Parse(int argc, char** argv, Options& options) {
  // Ties an option's name to the member it fills, so the loop below handles all the text options
  // alike; a new one needs a member and a row in the table.
  struct Value {
    const char* name;
    std::optional<std::string> Options::*field;
  };
  const Value values[] = {
      {"--system", &Options::system},
      {"--interface", &Options::interface},
      {"--user-account", &Options::userAccount},
      {"--profile", &Options::profile},
      {"--post-office", &Options::postOffice},
      {"--gateway", &Options::gateway},
  };
  bool folderGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Only /C is matched without regard to case; the other options must be written exactly.
    if (strcasecmp(argv[i], "/C") == 0) {
      if (i + 1 >= argc) return "/C needs a user folder";
      // Steps past the folder, so the loop does not take it for an option.
      options.userFolder = argv[++i];
      folderGiven = true;
      continue;
    }
    if (arg == "--password-stdin") {
      options.passwordFromInput = true;
      continue;
    }
    if (arg == "--no-password") {
      options.noPassword = true;
      continue;
    }
    const Value* found = nullptr;
    for (const Value& value : values) {
      if (arg == value.name) found = &value;
    }
    if (found == nullptr) return "unknown argument " + std::string(arg);
    if (i + 1 >= argc) return std::string(arg) + " needs a value";
    const std::string text = argv[++i];
    if (!Acceptable(text)) return std::string(arg) + ": at most 255 characters, no line break";
    // When an option is repeated, the last value counts.
    options.*(found->field) = text;
  }
  if (!folderGiven || options.userFolder.empty()) return "no user folder (/C USERFOLDER)";
  if (options.passwordFromInput && options.noPassword) {
    return "--password-stdin and --no-password exclude each other";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const std::string problem = Parse(argc, argv, options); !problem.empty()) {
    return Usage(problem);
  }
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::absolute(platform::NormalizeSeparators(options.userFolder), error);
  // Both calls report through the error code instead of throwing, so a path that cannot be
  // resolved ends in the same message as one that is not a folder.
  if (error || !std::filesystem::is_directory(folder, error)) {
    std::fprintf(stderr, "quillset: %s is not a folder\n", options.userFolder.c_str());
    return 1;
  }
  // No value keeps the stored password, and an empty string is what --no-password passes on.
  // Standard input is read before the lock is taken, so waiting for someone to type does not keep
  // other setups out.
  std::optional<std::string> password;
  if (options.noPassword) password = std::string();
  if (options.passwordFromInput) {
    std::string line;
    std::getline(std::cin, line);
    // getline removes only the line feed, so input with CR LF line ends leaves a carriage return.
    // It must go before the length check, or a password of 32 characters would count as 33.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kScrambledBytes) {
      std::fprintf(stderr, "quillset: a password holds at most %zu characters\n", kScrambledBytes);
      return 2;
    }
    password = line;
  }

  // Held until main returns, so it covers reading the file, changing the values and saving.
  // Without it, two setups could read the same file and the later save would undo the earlier one.
  MailSetupLock lock;
  if (!lock.Take()) {
    // Tells a lock that another setup holds from a failure to take it at all, such as a path that
    // cannot be opened.
    if (errno == EWOULDBLOCK) {
      std::fputs("quillset: Mail Setup is already open.\n", stderr);
    } else {
      std::fprintf(stderr, "quillset: %s: %s\n", MailSetupLockPath().c_str(), std::strerror(errno));
    }
    return 1;
  }
  const std::string file = platform::JoinPath(folder.string(), kMailSettingsFile);
  CMailSettings settings;
  // Has to come before the setters: they replace only the values that were given, and SaveFile
  // writes the loaded ones back with them.
  settings.ReadFile(file);
  if (options.system) settings.SetSystem(*options.system);
  if (options.interface) settings.SetInterface(*options.interface);
  if (options.userAccount) settings.SetUserAccount(*options.userAccount);
  if (options.profile) settings.SetProfile(*options.profile);
  if (options.postOffice) settings.SetPostOffice(*options.postOffice);
  if (options.gateway) settings.SetGateway(*options.gateway);
  if (password) settings.SetPassword(*password);
  if (settings.SaveFile(file) != 0) {
    std::fprintf(stderr, "quillset: could not write %s: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("quillset: wrote the Mail section of %s\n", file.c_str());
  return 0;
}
