// postcond.so in the real tandry program against the simulated handheld,
// through each adapter shape ("mapi32", "mapi", "vim32") and in each sync
// type the mail conduit takes: the inbox is the account's Maildir in the
// test home, mail is handed to a sendmail stand-in that keeps what it gets.
// Mail reaches the handheld, the handheld's outbox goes out as the account,
// read marks and deletions travel both ways.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "conduits/mail/settings/mail_settings.h"
#include "manager/conduit/conduit_api.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "tests/e2e/accounts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using handheld::Bytes;

constexpr uint32_t kMail = 0x6D61696C;  // 'mail'
constexpr const char* kMailDb = "MailDB";
constexpr uint16_t kReadFlag = 0x8000;

// A handheld mail record by hand: date word, hour, minute, flags, then the
// eight texts with their NULs: subject, from, to, cc, bcc, two empty, body.
Bytes MailRecord(uint16_t flags, const std::string& subject, const std::string& from,
                 const std::string& to, const std::string& body) {
  Bytes out{0, 0, 0, 0, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  for (const std::string& text :
       {subject, from, to, std::string(), std::string(), std::string(), std::string(), body}) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  return out;
}
std::string SubjectOf(const Bytes& record) {
  if (record.size() < 7) return "";
  return std::string(reinterpret_cast<const char*>(record.data() + 6));
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Message(const std::string& subject) {
  return "From: Bob Stone <bob@example.org>\r\nTo: Ann Lee <ann@example.org>\r\nSubject: " +
         subject + "\r\nDate: Wed, 01 May 2024 09:30:00 +0000\r\nMessage-ID: <" + subject +
         "@example.org>\r\n\r\nHello there\r\n";
}

// The test home, the account's Maildir, sendmail stand-in and mail settings,
// the simulated handheld with one message in its outbox, and postcond.so
// registered for a user who synchronises mail.
class MailSession : public ::testing::Test {
 protected:
  virtual std::string Shape() const = 0;
  // A folder inside the test home that becomes the whole home: every path
  // the session meets then holds its name.
  virtual std::string HomeFolder() const { return ""; }

  void SetUp() override {
    root = home.path();
    if (!HomeFolder().empty()) {
      root += "/" + HomeFolder();
      fs::create_directories(root);
      setenv("TANDRY_HOME", root.c_str(), 1);  // TempHome puts it back
    }
    maildir = root + "/Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir + "/" + sub);
    outbox = root + "/sent";
    fs::create_directories(outbox);
    temp = root + "/tmp";
    fs::create_directory(temp);
    chmod(temp.c_str(), 0700);
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string sendmail = root + "/sendmail";
    // The outbox is found from the script's own path, never written into
    // the script: the home may hold shell characters.
    Write(sendmail, "#!/bin/sh\ncat > \"${0%/*}/sent/$$.eml\"\n");
    chmod(sendmail.c_str(), 0700);
    Write(root + "/addressbook.txt", "Cy Young <cy@example.org>\n");
    const std::string accounts = root + "/accounts.ini";
    Write(accounts,
          "[ann]\nName=Ann Lee\nAddress=ann@example.org\nPassword=secret\nMaildir=" + maildir +
              "\nSendmail=" + sendmail + "\nAddressBook=" + root + "/addressbook.txt\n");
    chmod(accounts.c_str(), 0600);
    setenv("TANDRY_MAIL_ACCOUNTS", accounts.c_str(), 1);
    Write(maildir + "/new/1714555800.A.host", Message("Lunch"));
    Write(maildir + "/new/1714555900.B.host", Message("Budget"));

    e2e::FillModel(model);
    handheld::Database app;
    app.name = "Mail";
    app.type = 0x6170706C;  // 'appl'
    app.creator = kMail;
    model.AddDatabase(app);
    handheld::Database data;
    data.name = kMailDb;
    data.type = e2e::kData;
    data.creator = kMail;
    data.records = {{0x2001, handheld::kAttrDirty, 1,
                     MailRecord(0x0400, "From the handheld", "Mallory <mallory@evil.example>",
                                "Cy Young", "Hi Cy")}};
    model.AddDatabase(data);

    ASSERT_TRUE(e2e::UseNetworkOnly());
    ASSERT_EQ(e2e::RunCommand({CONDREG_TOOL, "register", "mail", "--file", "postcond.so",
                               "--directory", "Mail", "--local-file", "mail.dat",
                               "--remote-database", kMailDb, "--priority", "1"}),
              0);
    folder = AddAccount();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder);
    CMailSettings settings;
    settings.SetSystem("Linux Mail");
    settings.SetInterface(Shape());
    settings.SetProfile("ann");
    settings.SetUserAccount("ann");
    settings.SetPassword("secret");
    ASSERT_EQ(settings.Save(folder + "/"), 0);
  }
  void TearDown() override {
    unsetenv("TANDRY_MAIL_ACCOUNTS");
    unsetenv("TMPDIR");
  }

  std::string AddAccount() {
    // The mail conduit's own default is to do nothing.
    return e2e::AddAccount(model.userName, model.userId, {{kMail, ACTION_SYNCHRONIZE}}, "Mail");
  }
  // What the user chose for mail, from the next session on.
  void ChooseAction(int32_t action) { e2e::SetPermanentAction(model.userId, kMail, action); }
  void AddHandheldRecord(uint32_t id, uint8_t category, const Bytes& data) {
    model.FindDatabase(kMailDb, 0)->records.push_back({id, handheld::kAttrDirty, category, data});
  }
  std::string Diagnose() {
    return "tandry said:\n" + tandry.Stderr() + "\nhandheld log:\n" + model.log;
  }
  bool Sync() {
    model.syncEnded = false;
    model.endStatus = 0xFFFF;
    model.log.clear();
    e2e::WatchedLayer watched(model);
    handheld::TcpHandheldOptions options;
    options.ioTimeoutMs = e2e::kSessionSeconds * 1000;
    handheld::TcpHandheld link(watched.Handler(), options);
    if (!link.ConnectTo("127.0.0.1", e2e::kTandryTcpPort)) return false;
    link.Start();
    const bool ended = watched.WaitSyncEnded();
    if (!ended) link.Stop();
    link.Join();
    return ended;
  }
  // The handheld's live mail records: category and subject.
  std::vector<std::string> HandheldMail() {
    std::vector<std::string> out;
    for (const handheld::Record& r : model.FindDatabase(kMailDb, 0)->records) {
      if (!(r.attributes & handheld::kAttrDeleted)) {
        out.push_back(std::to_string(r.category) + " " + SubjectOf(r.data));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  handheld::Record* HandheldRecord(const std::string& subject) {
    for (handheld::Record& r : model.FindDatabase(kMailDb, 0)->records) {
      if (SubjectOf(r.data) == subject) return &r;
    }
    return nullptr;
  }
  // The Maildir flags of the message with that subject's file; "?" when none.
  std::string Flags(const std::string& stem) const {
    for (const char* sub : {"new", "cur"}) {
      for (const auto& e : fs::directory_iterator(maildir + "/" + sub)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(stem, 0) != 0) continue;
        const size_t mark = name.find(":2,");
        return mark == std::string::npos ? "" : name.substr(mark + 3);
      }
    }
    return "?";
  }
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(outbox)) {
      std::ifstream in(e.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }
  bool LogHas(const std::string& text) const { return model.log.find(text) != std::string::npos; }

  testsupport::TempHome home;
  handheld::Model model;
  std::string root, maildir, outbox, temp, folder;
  e2e::TandryProcess tandry;  // last: stopped first
};

std::string ShapeName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}
const auto kShapes = ::testing::Values("mapi32", "mapi", "vim32");

class PostcondSession : public MailSession, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string Shape() const override { return GetParam(); }
};

TEST_P(PostcondSession, MailTravelsBothWaysThroughTheAdapter) {
  ASSERT_TRUE(tandry.Start({}, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << Diagnose();

  // The inbox reaches the handheld; the handheld's outbox goes out as Ann.
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_EQ(HandheldMail(), (std::vector<std::string>{"0 Budget", "0 Lunch"})) << Diagnose();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 1u) << Diagnose();
  EXPECT_NE(sent[0].find("Subject: From the handheld"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("cy@example.org"), std::string::npos) << sent[0];
  EXPECT_NE(sent[0].find("ann@example.org"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[0].find("mallory"), std::string::npos) << sent[0];
  EXPECT_EQ(Flags("1714555800"), "");  // still unread on the desktop

  // Read on the handheld, deleted on the handheld: both reach the Maildir.
  handheld::Record* lunch = HandheldRecord("Lunch");
  handheld::Record* budget = HandheldRecord("Budget");
  ASSERT_TRUE(lunch && budget);
  lunch->data[4] |= kReadFlag >> 8;
  lunch->attributes |= handheld::kAttrDirty;
  budget->attributes |= handheld::kAttrDeleted | handheld::kAttrDirty;
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_NE(Flags("1714555800").find('S'), std::string::npos) << Diagnose();
  EXPECT_NE(Flags("1714555900").find('T'), std::string::npos) << Diagnose();
  EXPECT_EQ(HandheldMail(), std::vector<std::string>{"0 Lunch"}) << Diagnose();

  // New mail read on the desktop reaches the handheld read; mail deleted on
  // the desktop leaves the handheld.
  Write(maildir + "/cur/1714556000.C.host:2,S", Message("Minutes"));
  fs::rename(
      maildir + "/cur/" +
          [&] {
            for (const auto& e : fs::directory_iterator(maildir + "/cur")) {
              const std::string name = e.path().filename().string();
              if (name.rfind("1714555800", 0) == 0) return name;
            }
            return std::string();
          }(),
      maildir + "/cur/1714555800.A.host:2,ST");
  model.lastSyncPcId = 0x0BADC0DE;  // a slow sync compares everything
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_EQ(HandheldMail(), std::vector<std::string>{"0 Minutes"}) << Diagnose();
  handheld::Record* minutes = HandheldRecord("Minutes");
  ASSERT_NE(minutes, nullptr);
  EXPECT_EQ(minutes->data[4] & 0x80, 0x80);
  EXPECT_EQ(Sent().size(), 1u);
}

// The second session of each sync type, after the handheld read Lunch,
// deleted Budget and wrote a second note while Minutes arrived in the
// Maildir: what the handheld, the Maildir, the outbox and the log show.
struct TypeCase {
  const char* name;
  int32_t action;
  bool slow;  // the handheld last synchronised with another desktop
  std::vector<std::string> handheld;
  bool lunchReadOnHandheld;
  const char* lunchFlags;
  const char* budgetFlags;
  size_t sent;
  const char* typeLine;
  const char* logLine;
};
// clang-format off
const TypeCase kTypes[] = {
    // name, action, slow, handheld, Lunch read there, Lunch's and Budget's
    // Maildir flags, messages sent, two lines of the log
    {"Fast", ACTION_SYNCHRONIZE, false, {"0 Lunch", "0 Minutes"}, true, "S", "ST", 2,
     "Sync type is Fast", "Conduit successful"},
    {"Slow", ACTION_SYNCHRONIZE, true, {"0 Lunch", "0 Minutes"}, true, "S", "ST", 2,
     "Sync type is Slow", "Conduit successful"},
    // The handheld's changes are dropped: it holds the desktop's inbox again.
    {"DesktopOverwrites", ACTION_DESKTOP_OVERWRITES, false, {"0 Budget", "0 Lunch", "0 Minutes"},
     false, "", "", 2, "Sync type is Desktop overwrites handheld", "Conduit successful"},
    {"DoNothing", ACTION_DO_NOTHING, false, {"0 Lunch", "1 Second note"}, true, "", "", 1,
     "Sync type is Do Nothing", "Mail - sync configured to Do Nothing"},
};
// clang-format on

void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.name;
}

class PostcondSyncType : public MailSession,
                         public ::testing::WithParamInterface<std::tuple<std::string, TypeCase>> {
 protected:
  std::string Shape() const override { return std::get<0>(GetParam()); }
};

TEST_P(PostcondSyncType, EachSyncTypeThroughTheAdapter) {
  const TypeCase& c = std::get<1>(GetParam());
  ASSERT_TRUE(tandry.Start({}, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << Diagnose();
  ASSERT_TRUE(Sync()) << Diagnose();
  ASSERT_EQ(HandheldMail(), (std::vector<std::string>{"0 Budget", "0 Lunch"})) << Diagnose();
  ASSERT_EQ(Sent().size(), 1u) << Diagnose();

  handheld::Record* lunch = HandheldRecord("Lunch");
  handheld::Record* budget = HandheldRecord("Budget");
  ASSERT_TRUE(lunch && budget);
  lunch->data[4] |= kReadFlag >> 8;
  lunch->attributes |= handheld::kAttrDirty;
  budget->attributes |= handheld::kAttrDeleted | handheld::kAttrDirty;
  AddHandheldRecord(0x7001, 1, MailRecord(0x0400, "Second note", "", "Cy Young", "Again"));
  Write(maildir + "/new/1714556000.C.host", Message("Minutes"));
  ChooseAction(c.action);
  if (c.slow) model.lastSyncPcId = 0x0BADC0DE;

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_TRUE(LogHas(c.typeLine)) << Diagnose();
  EXPECT_TRUE(LogHas(c.logLine)) << Diagnose();
  EXPECT_EQ(HandheldMail(), c.handheld) << Diagnose();
  lunch = HandheldRecord("Lunch");
  ASSERT_NE(lunch, nullptr);
  EXPECT_EQ((lunch->data[4] & 0x80) != 0, c.lunchReadOnHandheld);
  EXPECT_EQ(Flags("1714555800"), c.lunchFlags) << Diagnose();
  EXPECT_EQ(Flags("1714555900"), c.budgetFlags) << Diagnose();
  EXPECT_EQ(Flags("1714556000"), "");
  const std::vector<std::string> sent = Sent();
  EXPECT_EQ(sent.size(), c.sent) << Diagnose();
  if (c.sent == 2) {
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& m) {
      return m.find("Subject: Second note") != std::string::npos &&
             m.find("ann@example.org") != std::string::npos;
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachShapeAndType, PostcondSyncType, ::testing::Combine(kShapes, ::testing::ValuesIn(kTypes)),
    [](const ::testing::TestParamInfo<std::tuple<std::string, TypeCase>>& info) {
      return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
    });

// Every file under the folder with that name.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename() == name) out.push_back(e.path().string());
  }
  return out;
}

// The home, and so the user's folder, the Maildir, the accounts file and
// sendmail, hold shell characters: none of them runs, the session works.
class PostcondShellHome : public PostcondSession {
 protected:
  std::string HomeFolder() const override {
    return "it's \"$(touch ran)\" `touch ran` & | $HOME  x";
  }
};

TEST_P(PostcondShellHome, ShellCharactersInEveryFolderRunNothing) {
  ASSERT_NE(folder.find("$(touch ran)"), std::string::npos) << folder;
  ASSERT_TRUE(tandry.Start({}, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << Diagnose();
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_EQ(HandheldMail(), (std::vector<std::string>{"0 Budget", "0 Lunch"})) << Diagnose();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 1u) << Diagnose();
  EXPECT_NE(sent[0].find("Subject: From the handheld"), std::string::npos) << sent[0];
  EXPECT_TRUE(FilesNamed(home.path(), "ran").empty());
}

INSTANTIATE_TEST_SUITE_P(EachShape, PostcondShellHome, kShapes, ShapeName);

// Attachments named to reach outside the private copies: the message still
// reaches the handheld, nothing outside is written or deleted, and the
// copies are gone after the session.
TEST_P(PostcondSession, HostileAttachmentNamesTouchNothingOutside) {
  Write(root + "/victim.txt", "keep");
  Write(temp + "/other.txt", "keep");
  const std::vector<std::string> names = {"../../victim.txt", root + "/victim.txt", "..",
                                          "a/../../../escaped.txt", "..\\..\\victim.txt"};
  std::string m =
      "From: Bob <bob@example.org>\r\nTo: ann@example.org\r\nSubject: Files\r\n"
      "Date: Wed, 01 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
      "--XX\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n";
  for (const std::string& name : names) {
    m += "--XX\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n";
  }
  Write(maildir + "/new/1714556100.D.host", m + "--XX--\r\n");

  ASSERT_TRUE(tandry.Start({}, {"-v"}));
  ASSERT_TRUE(tandry.WaitReady()) << Diagnose();
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_EQ(HandheldMail(), (std::vector<std::string>{"0 Budget", "0 Files", "0 Lunch"}))
      << Diagnose();
  std::ifstream victim(root + "/victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
  EXPECT_EQ(FilesNamed(home.path(), "victim.txt"), std::vector<std::string>{root + "/victim.txt"});
  EXPECT_TRUE(FilesNamed(home.path(), "escaped.txt").empty());
  EXPECT_EQ(testsupport::FolderEntries(temp), std::vector<std::string>{"other.txt"});
}

INSTANTIATE_TEST_SUITE_P(EachShape, PostcondSession, kShapes, ShapeName);

}  // namespace
