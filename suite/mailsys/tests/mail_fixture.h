// A test home with a Maildir, an accounts file of mode 0600 and a recording
// stand-in for sendmail, for the provider's tests and the library shapes'.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/paths.h"
#include "suite/mailsys/faults.h"
#include "tests/support/temp_home.h"

namespace mailtest {

inline void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MailHome {
 public:
  MailHome() {
    mailsys::ClearFaults();
    maildir_ = home_.path() + "/Maildir";
    for (const char* sub : {"tmp", "new", "cur"})
      std::filesystem::create_directories(maildir_ + "/" + sub);
    // A folder name a shell would act on: the stand-in must run all the same.
    std::string bin = home_.path() + "/bin $(touch pwned) `id`";
    std::filesystem::create_directories(bin);
    sendmail_ = bin + "/sendmail";
    WriteText(sendmail_,
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\ncat > \"$0.msg\"\n"
              "[ -f \"$0.fail\" ] && exit 1\nexit 0\n");
    chmod(sendmail_.c_str(), 0700);
    book_ = home_.path() + "/addressbook.txt";
    WriteText(book_,
              "# the book\nBob Stone <bob@example.org>\nCarol <carol@example.org>\n"
              "Lee, Ann <ann.lee@example.org>\nann.lee@example.org\n");
    WriteAccounts("[ann]\nName=Ann Lee\nAddress=ann@example.org\nPassword=secret\nMaildir=" +
                  maildir_ + "\nSendmail=" + sendmail_ + "\nAddressBook=" + book_ + "\n");
  }
  ~MailHome() { mailsys::ClearFaults(); }

  void WriteAccounts(const std::string& text, unsigned mode = 0600) {
    std::string dir = platform::ConfigDir() + "/mail";
    std::filesystem::create_directories(dir);
    accounts_ = dir + "/accounts.ini";
    WriteText(accounts_, text);
    chmod(accounts_.c_str(), mode);
  }

  // A message file as another mail program delivers it: into tmp/, then new/
  // (or cur/ with flags); its file time is set far from its Date:.
  std::string Deliver(const std::string& id, const std::string& bytes,
                      const std::string& flags = "", bool intoNew = true) const {
    std::string tmp = maildir_ + "/tmp/" + id;
    WriteText(tmp, bytes);
    utimbuf times{86400 * 365, 86400 * 365};
    utime(tmp.c_str(), &times);
    std::string target =
        intoNew ? maildir_ + "/new/" + id : maildir_ + "/cur/" + id + ":2," + flags;
    std::filesystem::rename(tmp, target);
    return target;
  }

  std::vector<std::string> Argv() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(sendmail_ + ".argv"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string SentToSendmail() const { return ReadText(sendmail_ + ".msg"); }
  void FailSendmail() const { WriteText(sendmail_ + ".fail", "1"); }

  std::vector<std::string> Files(const std::string& sub) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(maildir_ + "/" + sub, ec)) {
      out.push_back(e.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  const std::string& home() const { return home_.path(); }
  const std::string& maildir() const { return maildir_; }
  const std::string& sendmail() const { return sendmail_; }
  const std::string& accounts() const { return accounts_; }

 private:
  testsupport::TempHome home_;
  std::string maildir_, sendmail_, book_, accounts_;
};

// A plain message with the given headers before the body.
inline std::string Mail(const std::string& headers, const std::string& body = "Hello\n") {
  return "From: Bob Stone <bob@example.org>\nTo: Ann Lee <ann@example.org>\n" + headers + "\n" +
         body;
}

}  // namespace mailtest
