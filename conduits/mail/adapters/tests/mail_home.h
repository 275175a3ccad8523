// The mail provider's world for one adapter test: a private home with the
// account's Maildir, its address book, the accounts file (mode 0600) and a
// sendmail stand-in that keeps each message it is handed; mail settings
// for the account; the log captured; the fault switches cleared.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conduits/mail/engine/mail_conduit.h"
#include "conduits/mail/settings/mail_settings.h"
#include "suite/mailsys/faults.h"
#include "suite/tdlog/tdlog.h"
#include "tests/support/temp_home.h"

namespace mailadapt {

namespace fs = std::filesystem;

// The account name serves as profile and user account in the settings, and must match the section
// name "[ann]" that SetUp writes out literally into the accounts file.
inline constexpr const char* kAccount = "ann";
inline constexpr const char* kAccountAddress = "ann@example.org";
inline constexpr const char* kPassword = "secret";

// A message file by hand.
inline std::string PlainMessage(const std::string& subject, const std::string& from,
                                const std::string& body,
                                const std::string& date = "Thu, 05 Mar 1998 09:07:00 +0000",
                                const std::string& extra = "") {
  // The extra text lands just before the blank line that ends the headers, so it must be whole
  // header lines, each with its own CRLF. The subject also forms the Message-ID, so messages with
  // equal subjects share one.
  return "From: " + from + "\r\nTo: Ann Lee <ann@example.org>\r\nSubject: " + subject +
         "\r\nDate: " + date + "\r\nMessage-ID: <" + subject + "@example.org>\r\n" + extra +
         "\r\n" + body + "\r\n";
}

// Text and two attachments, one of them named as the mail system's own.
inline std::string MessageWithFiles(const std::string& subject,
                                    const std::vector<std::string>& fileNames) {
  std::string m = "From: Bob <bob@example.org>\r\nTo: ann@example.org\r\nSubject: " + subject +
                  "\r\nDate: Thu, 05 Mar 1998 09:07:00 +0000\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
                  "--XX\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n";
  // One part is added per name, with the same content each time; an empty list leaves the text
  // part alone before the closing boundary.
  for (const std::string& name : fileNames) {
    m += "--XX\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
  }
  return m + "--XX--\r\n";
}

// Fixture whose members describe one temporary home: tests put mail in with Deliver, then look at
// the file names with FlagsOf, at the sent mail with Sent and at the captured lines with Logged or
// AllLog.
class MailHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root = home.path();
    maildir = root + "/Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir + "/" + sub);
    outbox = root + "/sent";
    fs::create_directories(outbox);
    temp = root + "/tmp";
    fs::create_directory(temp);
    chmod(temp.c_str(), 0700);
    // Temporary files are directed into the home, where a test can count the attachment copies
    // left over.
    setenv("TMPDIR", temp.c_str(), 1);

    const std::string sendmail = root + "/sendmail";
    // The script names its file by its own process id, so two sends in one test do not overwrite
    // each other.
    Write(sendmail, "#!/bin/sh\ncat > \"" + outbox + "/$$.eml\"\n");
    chmod(sendmail.c_str(), 0700);
    Write(root + "/addressbook.txt", "Bob Stone <bob@example.org>\nCarol <carol@example.org>\n");
    const std::string accounts = root + "/accounts.ini";
    Write(accounts, std::string("[ann]\nName=Ann Lee\nAddress=") + kAccountAddress +
                        "\nPassword=" + kPassword + "\nMaildir=" + maildir +
                        "\nSendmail=" + sendmail + "\nAddressBook=" + root + "/addressbook.txt\n");
    chmod(accounts.c_str(), 0600);
    setenv("TANDRY_MAIL_ACCOUNTS", accounts.c_str(), 1);
    // Faults set in the environment are dropped as well as those set by calls, so a test starts
    // with none.
    unsetenv("TANDRY_MAIL_FAULTS");
    mailsys::ClearFaults();

    folder = root + "/user/Mail/";
    fs::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, folder.c_str());
    settings.SetSystem("Linux Mail");
    settings.SetProfile(kAccount);
    settings.SetUserAccount(kAccount);
    settings.SetPassword(kPassword);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
  }
  void TearDown() override {
    // The hook holds this fixture's address, so it must go before the fixture does; a later line
    // would be added to a dead vector.
    tdlog::SetCaptureHook({});
    mailsys::ClearFaults();
    unsetenv("TANDRY_MAIL_ACCOUNTS");
    unsetenv("TMPDIR");
  }

  static void Write(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the file is complete on return.
    // Binary mode keeps CRLF as given, and an existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A message delivered as another program would: into new/.
  void Deliver(const std::string& id, const std::string& bytes) {
    Write(maildir + "/new/" + id, bytes);
  }
  // The flags the message's file name holds now; "?" when it is gone.
  std::string FlagsOf(const std::string& id) const {
    // A file in Maildir form is the id, then ":2," and its flags: "1000.a:2,S" gives "S", the 3
    // skipping ":2,". A bare id gives an empty text, which differs from the "?" of a message that
    // is gone.
    for (const char* sub : {"new", "cur"}) {
      for (const auto& e : fs::directory_iterator(maildir + "/" + sub)) {
        const std::string name = e.path().filename().string();
        if (name == id) return "";
        if (name.rfind(id + ":2,", 0) == 0) return name.substr(id.size() + 3);
      }
    }
    return "?";
  }
  // What the sendmail stand-in was handed, one text per message.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    // Directory order is unspecified, so a test that sends several messages cannot count on their
    // order here.
    for (const auto& e : fs::directory_iterator(outbox)) {
      std::ifstream in(e.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }
  bool Logged(const std::string& text, int32_t activity = 13) const {
    // The whole text must be equal, leading blanks included, and the activity too; a part of a
    // line is looked for through AllLog instead.
    for (const tdlog::Line& line : log) {
      if (line.text == text && line.activity == activity) return true;
    }
    return false;
  }
  std::string AllLog() const {
    std::string out;
    for (const tdlog::Line& line : log) out += line.text + "\n";
    return out;
  }

  // The home is declared first, so it is made before the other members and destroyed after them.
  testsupport::TempHome home;
  std::string root, maildir, outbox, temp, folder;
  ConduitRunInfo info{};
  CMailSettings settings;
  std::vector<tdlog::Line> log;
};

// Texts of the error lines, as the log shows them.
inline const std::string kLogonLine =
    "   - Failed while trying to Logon to the Desktop Mail System.  Please check your Vorn Mail "
    "settings.  Launch Mail Setup through the Windows Start menu on your desktop. Select "
    "Programs, Vorn Desktop program group, and choose the Mail Setup icon.";
inline const std::string kNextLine =
    "   - Failed while trying to retrieve the next message from the Desktop Mail System.";
inline const std::string kReadLine =
    "   - Could not read the next message from the Desktop Mail System's Inbox.";
// This line, like the delete and send lines, ends in a colon because the details of the message
// follow as log lines of their own. Logged therefore finds it whatever the message.
inline const std::string kMarkLine =
    "   - Could not mark the following message as being read on the Desktop Mail System:";
inline const std::string kDeleteLine =
    "   - Could not delete the following message from the Desktop Mail System:";
inline const std::string kSendLine =
    "   - Could not send the following message to the Desktop Mail System:";

}  // namespace mailadapt
