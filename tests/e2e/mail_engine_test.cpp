// The mail engine in the real tandry program: the test plug-in
// testmailcond.so (the engine over the test mail system, its inbox a file in
// the user's mail folder) registered with the condreg tool for the handheld's
// mail database, synchronised over loopback TCP against the simulated
// handheld in each sync type.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "conduits/mail/engine/tests/test_mail_system.h"
#include "conduits/mail/settings/mail_settings.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "tests/e2e/accounts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/tandry_session.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

using handheld::Bytes;

constexpr uint32_t kMail = 0x6D61696C;  // 'mail'
constexpr const char* kMailDb = "MailDB";
constexpr uint8_t kWriteRecord = 0x21;
constexpr uint8_t kDeleteRecord = 0x22;

// A handheld mail record by hand: date word, hour, minute, flags, then the
// eight texts with their NULs (texts 5 and 6 empty).
Bytes MailRecord(uint16_t flags, const std::string& subject, const std::string& to,
                 const std::string& body) {
  Bytes out{0, 0, 0, 0, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
  for (const std::string& text : {subject, std::string(), to, std::string(), std::string(),
                                  std::string(), std::string(), body}) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  return out;
}
std::string SubjectOf(const Bytes& record) {
  if (record.size() < 7) return "";
  return std::string(reinterpret_cast<const char*>(record.data() + 6));
}

mailtest::InboxMessage Message(std::string id, std::string subject, time_t date) {
  mailtest::InboxMessage m;
  m.id = std::move(id);
  m.subject = std::move(subject);
  m.date = date;
  m.senderName = "Ann Lee";
  m.senderAddress = "ann@example.org";
  m.body = "Hello\r\nthere";
  m.recipients.push_back({1, "Bob", "bob@example.org"});
  return m;
}

class MailEngineSession : public ::testing::Test {
 protected:
  void SetUp() override {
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
                     MailRecord(0x0400, "From the handheld", "cy@example.org (Cy)", "Hi Cy")}};
    model.AddDatabase(data);

    ASSERT_TRUE(e2e::UseNetworkOnly());
    ASSERT_EQ(e2e::RunCommand({CONDREG_TOOL, "register", "mail", "--file", "testmailcond.so",
                               "--directory", "Mail", "--local-file", "mail.dat",
                               "--remote-database", kMailDb, "--priority", "1"}),
              0);
    folder = AddAccount();
    ASSERT_FALSE(folder.empty());
    // The mail conduit's own default is to do nothing.
    SetAction(ACTION_SYNCHRONIZE);
    std::filesystem::create_directories(folder);
    CMailSettings settings;
    settings.SetSystem("Test Mail");
    settings.SetInterface("testmail");
    settings.SetUserAccount("bob@example.org");
    ASSERT_EQ(settings.Save(folder + "/"), 0);
    inbox.messages.push_back(Message("m1", "Lunch", 1714555800));
    inbox.messages.push_back(Message("m2", "Budget", 1714644000));
    SaveInbox();
  }

  std::string AddAccount() { return e2e::AddAccount(model.userName, model.userId, {}, "Mail"); }
  void SetAction(int32_t action) { e2e::SetPermanentAction(model.userId, kMail, action); }

  std::string InboxPath() const { return folder + "/testmail.inbox"; }
  void SaveInbox() { ASSERT_TRUE(mailtest::SaveInbox(InboxPath(), inbox)); }
  mailtest::Inbox ReadInbox() const {
    mailtest::Inbox read;
    EXPECT_TRUE(mailtest::LoadInbox(InboxPath(), read));
    return read;
  }
  std::string StoreBytes() const {
    std::string bytes;
    platform::ReadFile(folder + "/mail.dat", size_t{1} << 20, bytes);
    return bytes;
  }

  // script: the answers to the prompts (the problem box after a failed run).
  void StartTandry(const std::vector<std::string>& script = {}) {
    e2e::StartTandry(tandry, model, script);
  }
  std::string Diagnose() const { return e2e::Diagnose(tandry, model); }

  bool Sync() {
    const e2e::SessionOutcome session = e2e::RunTcpSession(model);
    writes = e2e::CountCommand(session.requests, kWriteRecord);
    deletes = e2e::CountCommand(session.requests, kDeleteRecord);
    return session.ended;
  }

  // The handheld's live mail records: category and subject.
  std::vector<std::string> HandheldMail() {
    std::vector<std::string> out;
    if (handheld::Database* db = model.FindDatabase(kMailDb, 0)) {
      for (const handheld::Record& r : db->records) {
        if (!(r.attributes & handheld::kAttrDeleted)) {
          out.push_back(std::to_string(r.category) + " " + SubjectOf(r.data));
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  bool LogHas(const std::string& text) const { return model.log.find(text) != std::string::npos; }

  testsupport::TempHome home;
  handheld::Model model;
  std::string folder;
  mailtest::Inbox inbox;
  int writes = 0, deletes = 0;
  e2e::TandryProcess tandry;  // last: stopped first
};

const std::vector<std::string> kBothInbox = {"0 Budget", "0 Lunch"};

TEST_F(MailEngineSession, FastAndSlowSyncsAndASecondRunChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(HandheldMail(), kBothInbox) << Diagnose();
  mailtest::Inbox after = ReadInbox();
  ASSERT_EQ(after.sent.size(), 1u) << Diagnose();
  EXPECT_EQ(after.sent[0].subject, "From the handheld");
  EXPECT_EQ(after.sent[0].body, "Hi Cy");
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();

  const std::string store = StoreBytes();
  const std::vector<handheld::Record> records = model.FindDatabase(kMailDb, 0)->records;
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Fast"), std::string::npos) << Diagnose();
  EXPECT_EQ(writes, 0);
  const std::vector<handheld::Record>& now = model.FindDatabase(kMailDb, 0)->records;
  ASSERT_EQ(now.size(), records.size());
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(now[i].id, records[i].id);
    EXPECT_EQ(now[i].data, records[i].data);
  }
  EXPECT_EQ(StoreBytes(), store);
  EXPECT_EQ(HandheldMail(), kBothInbox);

  // Read on the desktop and gone from it, between syncs; then slow.
  after.Find("m1")->read = true;
  after.Find("m2")->deleted = true;
  inbox = after;
  SaveInbox();
  model.lastSyncPcId = 0x0BADC0DE;
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Slow"), std::string::npos) << Diagnose();
  EXPECT_EQ(HandheldMail(), std::vector<std::string>{"0 Lunch"}) << Diagnose();
  const handheld::Record& lunch = model.FindDatabase(kMailDb, 0)->records.front();
  EXPECT_EQ(lunch.data[4] & 0x80, 0x80);  // the read flag
  EXPECT_EQ(ReadInbox().sent.size(), 1u);
}

TEST_F(MailEngineSession, DesktopOverwritesDoNothingAndTheRefusedType) {
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  ASSERT_EQ(HandheldMail(), kBothInbox) << Diagnose();
  tandry.Stop();

  // Desktop overwrites handheld: the handheld's own inbox record goes.
  SetAction(ACTION_DESKTOP_OVERWRITES);
  model.FindDatabase(kMailDb, 0)
      ->records.push_back({0x2100, handheld::kAttrDirty, 0, MailRecord(0, "Stray", "", "")});
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Desktop overwrites handheld"), std::string::npos)
      << Diagnose();
  EXPECT_EQ(HandheldMail(), kBothInbox) << Diagnose();
  tandry.Stop();

  // Do nothing: one line, nothing touched.
  SetAction(ACTION_DO_NOTHING);
  const std::string store = StoreBytes();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(LogHas("Mail - sync configured to Do Nothing")) << Diagnose();
  EXPECT_EQ(writes + deletes, 0);
  EXPECT_EQ(StoreBytes(), store);
  tandry.Stop();

  // Handheld overwrites desktop: refused, and the session says so.
  SetAction(ACTION_HANDHELD_OVERWRITES);
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit failed")) << Diagnose();
  EXPECT_EQ(writes + deletes, 0);
  EXPECT_EQ(StoreBytes(), store);
  EXPECT_EQ(HandheldMail(), kBothInbox);
}

// A mail system that fails is the run's result: the session logs the
// failure, not "Conduit successful".
TEST_F(MailEngineSession, AFailingMailSystemIsTheRunsResult) {
  inbox.failing = {mailtest::Op::kFindNext};
  SaveInbox();
  ASSERT_NO_FATAL_FAILURE(StartTandry({"press 1"}));
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(
      LogHas("   - Failed while trying to retrieve the next message from the Desktop Mail "
             "System."))
      << Diagnose();
  EXPECT_TRUE(LogHas("Conduit failed")) << Diagnose();
  EXPECT_FALSE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_TRUE(HandheldMail().empty());
  // The problem box that follows the failed session is answered first.
  ASSERT_TRUE(tandry.WaitForStderr("\"Tandry Problem\" ->", 20)) << Diagnose();

  // Mended, the next run brings the inbox.
  mailtest::Inbox after = ReadInbox();
  after.failing.clear();
  inbox = after;
  SaveInbox();
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_TRUE(LogHas("Conduit successful")) << Diagnose();
  EXPECT_EQ(HandheldMail(), kBothInbox) << Diagnose();
}

}  // namespace
