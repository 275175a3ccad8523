// postcond.so in the real tandry program against the simulated handheld,
// once through each adapter shape ("mapi32", "mapi", "vim32"): the inbox is
// the account's Maildir in the test home, mail is handed to a sendmail
// stand-in that keeps what it gets. Mail reaches the handheld, the
// handheld's outbox goes out as the account, read marks and deletions
// travel both ways.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conduits/mail/settings/mail_settings.h"
#include "manager/conduit/conduit_api.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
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

int RunCommand(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Message(const std::string& subject) {
  return "From: Bob Stone <bob@example.org>\r\nTo: Ann Lee <ann@example.org>\r\nSubject: " +
         subject + "\r\nDate: Wed, 01 May 2024 09:30:00 +0000\r\nMessage-ID: <" + subject +
         "@example.org>\r\n\r\nHello there\r\n";
}

class PostcondSession : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string root = home.path();
    maildir = root + "/Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir + "/" + sub);
    outbox = root + "/sent";
    fs::create_directories(outbox);
    const std::string sendmail = root + "/sendmail";
    Write(sendmail, "#!/bin/sh\ncat > \"" + outbox + "/$$.eml\"\n");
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
    ASSERT_EQ(RunCommand({CONDREG_TOOL, "register", "mail", "--file", "postcond.so", "--directory",
                          "Mail", "--local-file", "mail.dat", "--remote-database", kMailDb,
                          "--priority", "1"}),
              0);
    folder = AddAccount();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder);
    CMailSettings settings;
    settings.SetSystem("Linux Mail");
    settings.SetInterface(GetParam());
    settings.SetProfile("ann");
    settings.SetUserAccount("ann");
    settings.SetPassword("secret");
    ASSERT_EQ(settings.Save(folder + "/"), 0);
  }
  void TearDown() override { unsetenv("TANDRY_MAIL_ACCOUNTS"); }

  std::string AddAccount() {
    CUserMgr users;
    users.Load(platform::DataDir());
    auto user = std::make_unique<CUser>(model.userName, model.userId);
    // The mail conduit's own default is to do nothing.
    user->SetPermanentPreference(kMail, ACTION_SYNCHRONIZE);
    EXPECT_EQ(users.AddUser(std::move(user)), kUserMgrOk) << users.LastError();
    EXPECT_EQ(users.Save(), kUserMgrOk) << users.LastError();
    CUser* account = nullptr;
    users.FindById(model.userId, account);
    return account ? platform::JoinPath(platform::DataDir(), account->GetDirectory()) + "/Mail"
                   : "";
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
  std::string maildir, outbox, folder;
  e2e::TandryProcess tandry;  // last: stopped first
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

INSTANTIATE_TEST_SUITE_P(EachShape, PostcondSession, ::testing::Values("mapi32", "mapi", "vim32"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
