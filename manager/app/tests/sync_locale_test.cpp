// Where an operation runs: every column of the decision, one row each, with
// the prompt answers, against what the session keeps, what sync.ini holds
// and what the handheld's log is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "manager/app/tests/relay_test_support.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/identity/handheld_user.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"

namespace apptest {
namespace {

using platform::ui::Answer;

// Drives the decision between a local operation, a relay to the primary PC and none, using a table
// of session states and prompt answers. For each row the loop writes sync.ini, selects the user,
// fills the shared session status and calls EstablishSyncLocale. It then compares the return
// value, the status, the file, the handheld's log and the dialogs shown. The fixture opens a Sync
// session but keeps the poll away, so nothing but the test changes the status. A last test calls
// the relay prompt directly and reads its texts.
constexpr const char* kRelayTimedOut =
    "\nThe Tandry operation did not complete because there was no response to a Ferrylink or "
    "Local Sync prompt on the Vorn Desktop.  To avoid this prompt, select Tandry from the "
    "handheld's Application Launcher and designate 'Turn Ferrylink On'.\n";
constexpr const char* kPrimaryUnknown = "\nCould not determine Primary PC status.\n";

// The defaults describe a known user, Ferrylink on and another PC named as primary, with a local
// operation and no prompt expected. A row sets only what differs.
struct Row {
  const char* name;
  // The columns.
  bool cameOverNetwork = false, network = true, feature = true, netSyncDb = true, hostKnown = true,
       hostIsThisPC = false, relayFlag = true, userKnown = true;
  int32_t primaryPC = PRIMARY_PC_UNSET;  // as sync.ini holds it; unset: no value
  std::optional<Answer> answer;
  // What follows.
  int32_t locale = LOCALE_LOCAL;
  SyncResult result = 0;
  int32_t endStatus = 0;
  int prompt = 0;  // the template shown, 0 none
  bool promptDone = false;
  std::optional<int32_t> primaryPCAfter;  // in sync.ini; none: as it was
  std::string handheldLog;
};

Row Make(const char* name) {
  Row r;
  r.name = name;
  return r;
}

class SyncLocaleTest : public SessionTest {
 protected:
  // The order matters: the account has to be in users.dat before the manager starts, and the log
  // view is entered before anything can pump messages. The path of sync.ini is taken from the
  // manager's own account object.
  void SetUp() override {
    SessionTest::SetUp();
    AddAccount("Ann Smith", 0x1234);
    StartApp();
    // The steps run outside a session here: no poll may start one (and
    // forget the account) while a prompt pumps messages.
    app_->EnterLogView();
    OpenSync(Network());
    app_->CreateHandheldUser();
    CUser* account = nullptr;
    ASSERT_EQ(app_->userMgr()->FindById(0x1234, account), kUserMgrOk);
    syncIni_ = SyncIniPath(*app_->userMgr(), *account);
    ASSERT_FALSE(syncIni_.empty());
  }
  void WritePrimaryPC(int32_t value) {
    // Removing the file first makes an unset value mean no file at all, rather than one left by
    // the previous row.
    std::remove(syncIni_.c_str());
    if (value == PRIMARY_PC_UNSET) return;
    FILE* f = std::fopen(syncIni_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[Tandry Manager]\nPrimaryPC=%d\n", value);
    std::fclose(f);
  }
  // The PrimaryPC line of sync.ini; none when it has none.
  std::optional<int32_t> PrimaryPCInFile() const {
    std::string text;
    if (!platform::ReadFile(syncIni_, 1 << 16, text)) return std::nullopt;
    const size_t at = text.find("PrimaryPC=");
    if (at == std::string::npos) return std::nullopt;
    // 10 is the length of "PrimaryPC=". The conversion stops at the line end, so "PrimaryPC=1"
    // followed by a newline gives 1.
    return std::stoi(text.substr(at + 10));
  }

  std::string syncIni_;
};

TEST_F(SyncLocaleTest, EveryColumnDecides) {
  std::vector<Row> rows;
  {
    // Each of the next six rows changes one column and expects a local operation without a prompt.
    // Left unchanged, the defaults would lead to the question about the primary PC, as the row
    // with primary unset shows, so the one change decides.
    Row r = Make("came over the network");
    r.cameOverNetwork = true;
    rows.push_back(r);
    r = Make("Network off here");
    r.network = false;
    rows.push_back(r);
    r = Make("no network feature");
    r.feature = false;
    rows.push_back(r);
    r = Make("no network-sync database");
    r.netSyncDb = false;
    rows.push_back(r);
    r = Make("no primary PC named");
    r.hostKnown = false;
    rows.push_back(r);
    r = Make("this PC is the one named");
    r.hostIsThisPC = true;
    rows.push_back(r);

    r = Make("Ferrylink off, user known");
    r.relayFlag = false;
    rows.push_back(r);
    r = Make("Ferrylink off, user unknown, relay chosen");
    r.relayFlag = false;
    r.userKnown = false;
    r.answer = Answer::Press(IDC_RELAY_TO_PRIMARY);
    r.locale = LOCALE_RELAY;
    r.prompt = IDD_RELAY_PROMPT;
    r.promptDone = true;
    rows.push_back(r);
    // The row is reused, so anything not set again carries over: this one still expects the relay
    // prompt and promptDone.
    r.name = "Ferrylink off, user unknown, local chosen";
    r.answer = Answer::Press(IDC_LOCAL_OPERATION);
    r.locale = LOCALE_LOCAL;
    rows.push_back(r);
    r.name = "Ferrylink off, user unknown, cancelled";
    r.answer = Answer::Press(platform::ui::IDCANCEL);
    r.locale = LOCALE_NONE;
    r.result = SR_MGR_CANCELLED;
    r.endStatus = END_CANCELLED;
    r.promptDone = false;
    rows.push_back(r);
    // Keeps the cancelled row's locale and result, but silence ends with END_ERROR instead of
    // END_CANCELLED and leaves a text in the handheld's log.
    r.name = "Ferrylink off, user unknown, nobody answers";
    r.answer = Answer::TimeOut();
    r.endStatus = END_ERROR;
    r.handheldLog = kRelayTimedOut;
    rows.push_back(r);

    // An unknown user is relayed without being asked, and sync.ini stays without a value.
    r = Make("Ferrylink on, user unknown");
    r.userKnown = false;
    r.locale = LOCALE_RELAY;
    rows.push_back(r);
    r = Make("Ferrylink on, this PC not primary");
    r.primaryPC = PRIMARY_PC_NO;
    r.locale = LOCALE_RELAY;
    rows.push_back(r);
    // A stored yes does not skip the question; OK confirms it and keeps the operation local. The
    // two prompts differ in that this one leaves promptDone off even when answered.
    r = Make("Ferrylink on, this PC primary, made primary");
    r.primaryPC = PRIMARY_PC_YES;
    r.answer = Answer::Press(platform::ui::IDOK);
    r.prompt = IDD_MAKE_PRIMARY_PC;
    r.primaryPCAfter = PRIMARY_PC_YES;
    rows.push_back(r);
    r = Make("Ferrylink on, primary unset, made primary");
    r.answer = Answer::Press(platform::ui::IDOK);
    r.prompt = IDD_MAKE_PRIMARY_PC;
    r.primaryPCAfter = PRIMARY_PC_YES;
    rows.push_back(r);
    // Cancel counts as an answer here, unlike in the relay prompt: the operation is relayed with
    // result 0, and the no is stored.
    r.name = "Ferrylink on, primary unset, not made primary";
    r.answer = Answer::Press(platform::ui::IDCANCEL);
    r.locale = LOCALE_RELAY;
    r.primaryPCAfter = PRIMARY_PC_NO;
    rows.push_back(r);
    // With no answer the stored yes must survive, so the file is expected to hold the same value
    // as before.
    r.name = "Ferrylink on, this PC primary, nobody answers";
    r.primaryPC = PRIMARY_PC_YES;
    r.answer = Answer::TimeOut();
    r.locale = LOCALE_NONE;
    r.result = SR_MGR_CANCELLED;
    r.endStatus = END_ERROR;
    r.primaryPCAfter = PRIMARY_PC_YES;
    r.handheldLog = kPrimaryUnknown;
    rows.push_back(r);
  }

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WritePrimaryPC(r.primaryPC);
    model.log.clear();
    headless().Clear();
    headless().SetEcho(false);
    if (r.answer) headless().SetScript({*r.answer});
    // 0xDEAD belongs to no account, so selecting it leaves no current user; the assertion below
    // confirms this.
    app_->SelectUserById(r.userKnown ? 0x1234 : 0xDEAD);
    ASSERT_EQ(app_->currentUser() != nullptr, r.userKnown);

    CSessionStatus& status = SessionStatus();
    // The status object is shared by the rows, so it is reset before the columns are filled in.
    // Otherwise a locale or end status from the last row could satisfy this one.
    status.Reset();
    status.m_bSessionOpen = 1;
    status.m_bCameOverNetwork = r.cameOverNetwork;
    status.m_bNetworkEnabled = r.network;
    status.m_bNetFeature = r.feature;
    status.m_bNetSyncDb = r.netSyncDb;
    status.m_bHostKnown = r.hostKnown;
    status.m_bHostIsThisPC = r.hostIsThisPC;
    status.m_bRelayFlag = r.relayFlag;
    status.m_bUserKnown = r.userKnown;
    std::snprintf(status.m_netSyncInfo.hostName, sizeof status.m_netSyncInfo.hostName,
                  "desk.example.net");
    // Read through the application from the file written at the top of the loop, so the session
    // and sync.ini start out agreeing.
    if (r.userKnown) status.m_nPrimaryPC = app_->handheldUser()->ReadPrimaryPC(app_->currentUser());

    EXPECT_EQ(app_->EstablishSyncLocale(), r.result);

    EXPECT_EQ(status.m_nLocale, r.locale);
    EXPECT_EQ(status.m_nEndStatus, r.endStatus);
    EXPECT_EQ(status.m_bPromptDone, r.promptDone ? 1 : 0);
    EXPECT_EQ(model.log, r.handheldLog);
    const std::optional<int32_t> before =
        r.primaryPC == PRIMARY_PC_UNSET ? std::nullopt : std::optional<int32_t>(r.primaryPC);
    // A row that names no new value expects the old one. "This PC not primary" must still find its
    // no, and the relay prompt rows must find none.
    EXPECT_EQ(PrimaryPCInFile(), r.primaryPCAfter ? r.primaryPCAfter : before);
    if (r.primaryPCAfter) {
      // An answered prompt updates the session as well as the file: unset becomes no after Cancel.
      // When nobody answers, the session keeps the value it had read.
      EXPECT_EQ(status.m_nPrimaryPC, r.locale == LOCALE_NONE ? r.primaryPC : *r.primaryPCAfter);
    }
    const std::vector<int> shown = Shown();
    EXPECT_EQ(shown, r.prompt ? std::vector<int>{r.prompt} : std::vector<int>{});
  }
}

TEST_F(SyncLocaleTest, ThePromptsNameThePrimaryPCWithoutItsDomain) {
  CSessionStatus& status = SessionStatus();
  status.Reset();
  std::snprintf(status.m_netSyncInfo.hostName, sizeof status.m_netSyncInfo.hostName,
                "desk.example.net");
  headless().SetScript({Answer::Press(platform::ui::IDCANCEL)});
  // Starts as true so that the call has to clear it. That tells a pressed Cancel from a time-out,
  // since both give LOCALE_NONE.
  bool timedOut = true;
  EXPECT_EQ(app_->AskRelayOrLocal(timedOut), LOCALE_NONE);
  EXPECT_FALSE(timedOut);
  ASSERT_EQ(headless().record().size(), 1u);
  std::string button, text;
  // Controls are found by id, so their order in the dialog does not matter. "desk.example.net"
  // must appear as "desk" in both the button and the text.
  for (const platform::ui::Control& c : headless().record()[0].controls) {
    if (c.id == IDC_RELAY_TO_PRIMARY) button = c.text;
    if (c.id == IDC_RELAY_TEXT) text = c.text;
  }
  EXPECT_EQ(button, "Ferrylink with desk");
  EXPECT_NE(text.find("Primary PC \"desk\"."), std::string::npos) << text;
}

}  // namespace
}  // namespace apptest
