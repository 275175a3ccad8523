// The Ferrylink relay inside a whole session: the handheld in this PC's
// cradle, the primary PC a script behind the relay's network transport.
#include <gtest/gtest.h>

#include "manager/app/relay_loop.h"
#include "manager/app/tests/relay_test_support.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/session/manager_results.h"
#include "manager/session/session_status.h"

namespace apptest {
namespace {

using handheld::Fault;
using platform::ui::Answer;

// Drives whole sessions in which this PC passes command blocks between a fake handheld on the
// direct transport and a scripted primary PC. A test fills the script and the model, calls
// StartRelayingApp and then Tick; that one poll runs the session to its end, so anything in
// mid-session has to happen in hooks such as onReceive. Afterwards the test compares what the
// handheld received, what went back to the primary, and the app's result. Tests that loop over
// cases rebuild model, command layer and script each time, and drop the app before its layer goes.
const Bytes kEndOfSyncReply = {0xAF, 0x00, 0x00, 0x00};
// A reply starts with its command's id with the top bit set: 0x2A becomes 0xAA here, and 0x2F
// becomes 0xAF above.
const Bytes kAddLogReply = {0xAA, 0x00, 0x00, 0x00};

// What the handheld answers to one command, asked of a copy of it.
Bytes AnswerOf(const handheld::Model& m, const Bytes& command) {
  // The copy and its own layer keep this question out of the real model and out of the list of
  // requests the tests count.
  handheld::Model copy = m;
  handheld::CommandLayer other(copy);
  return other.Handle(command).reply;
}

TEST_F(RelayTest, BlocksPassUnchangedBothWaysAndThePrimaryEndsTheSync) {
  const Bytes idList = {0x31, 0x01, 0x20, 0x06, 0x01, 0x80, 0x00, 0x00, 0x00, 0x0A};
  // Asked before the session runs, so that nothing the session changes can slip into the expected
  // reply.
  const Bytes userReply = AnswerOf(model, ReadUserCommand());
  // The transaction ids are out of order on purpose: a relay that counted its own ids instead of
  // handing back the primary's would fail below.
  primary.script = {{0x37, ReadUserCommand()},
                    {0x05, idList},
                    {0xFE, AddLogCommand("from the primary")},
                    {0x38, EndOfSyncCommand(0)}};
  StartRelayingApp();
  Tick();

  EXPECT_EQ(app_->sessionResult(), 0);
  EXPECT_EQ(SessionStatus().m_nLocale, LOCALE_RELAY);
  // The handheld got the primary's commands as they were, after its own.
  const std::vector<Bytes> requests = layer.Requests();
  ASSERT_GE(requests.size(), 4u);
  // The app sends commands of its own before the relay starts, so only the last four are the
  // script's.
  const std::vector<Bytes> last(requests.end() - 4, requests.end());
  EXPECT_EQ(last, (std::vector<Bytes>{ReadUserCommand(), idList, AddLogCommand("from the primary"),
                                      EndOfSyncCommand(0)}));
  // This PC ended nothing itself: the one end of sync is the primary's.
  EXPECT_EQ(Received(0x2F), 1u);
  EXPECT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  EXPECT_EQ(model.log, "from the primary");
  // Each reply went back with its command's id, as the handheld sent it.
  ASSERT_EQ(primary.sentBack.size(), 4u);
  EXPECT_EQ(primary.sentBack[0].transId, 0x37);
  EXPECT_EQ(primary.sentBack[0].data, userReply);
  EXPECT_EQ(primary.sentBack[1].transId, 0x05);
  EXPECT_EQ(primary.sentBack[2].transId, 0xFE);
  EXPECT_EQ(primary.sentBack[2].data, kAddLogReply);
  EXPECT_EQ(primary.sentBack[3].transId, 0x38);
  EXPECT_EQ(primary.sentBack[3].data, kEndOfSyncReply);
  // The record-id list waits for the handheld with the long time-out.
  ASSERT_GE(Direct()->overrides.size(), 3u);
  // The script's last three blocks are the id list, the log line and the end of sync, which puts
  // the id list's time-out third from the end. The last entry is 0 again, so the long wait does
  // not stick.
  EXPECT_EQ(Direct()->overrides[Direct()->overrides.size() - 3], 180);
  EXPECT_EQ(Direct()->overrides.back(), 0);
  // Every lent block came back, once the last reply was passed on.
  EXPECT_EQ(primary.Lent(), 4u);
  EXPECT_EQ(primary.Returned(), 4u);
  // The handheld's reply buffer was given back too: a returned block shows as the free cache
  // pointing at the receive cache.
  EXPECT_EQ(Direct()->m_pFreeCache, Direct()->m_pRecvCache);
  EXPECT_EQ(primary.cancels, 0);
  EXPECT_EQ(primary.disconnects, 1);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "Disconnect local"), 1);
  EXPECT_EQ(primary.made, 1);
  EXPECT_EQ(primary.deleted, 1);
}

TEST_F(RelayTest, ThePrimaryIsReachedByTheHandheldsRecordAndItsAddressLogged) {
  // Longer than the connection's host record can hold. The name is cut to 255 characters and the
  // address below to 20, each still terminated.
  model.netSync.hostName = std::string(300, 'h');
  model.netSync.address = "10.1.2.3.and.some.more.text";
  model.netSync.subnetMask = "255.255.255.0";
  // Differs from the address in the handheld's record, so the log line shows which of the two was
  // used. The script copies the request before it writes this address over it.
  primary.answeredBy = "10.9.8.7";
  primary.script = {{0x01, EndOfSyncCommand(0)}};
  StartRelayingApp();
  Tick();
  ASSERT_EQ(primary.connects, 1);
  EXPECT_EQ(primary.cradleFlag, 1);  // the handheld sits in this PC's cradle
  EXPECT_EQ(std::string(primary.asked.hostName), std::string(255, 'h'));
  EXPECT_EQ(std::string(primary.asked.address), "10.1.2.3.and.some.mo");
  EXPECT_EQ(std::string(primary.asked.subnetMask), "255.255.255.0");
  // Whoever answered the name query gets the operation: the log says who.
  EXPECT_TRUE(Logged("Ferrylink relay to <" + std::string(255, 'h') + "> at 10.9.8.7"))
      << testing::PrintToString(LogTexts());
}

TEST_F(RelayTest, ARelayThatBreaksOffEndsTheSessionWithItsError) {
  struct Case {
    const char* name;
    std::function<void(PrimaryScript&, handheld::CommandLayer&)> setUp;
    int32_t result;
    bool handheldHearsTheEnd;  // a handheld that went away hears nothing
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"the primary hangs up half-way",
       [](PrimaryScript& p, handheld::CommandLayer&) {
         // One block, then the script is empty and the next receive returns endResult, which is
         // TRANS_ERR_LINK by default.
         p.script = {{0x11, ReadUserCommand()}};
       },
       TRANS_ERR_LINK, true, "the connection with the Primary PC failed (error 0x2005)"},
      {"the primary goes quiet",
       [](PrimaryScript& p, handheld::CommandLayer&) {
         p.script = {{0x11, ReadUserCommand()}, {0, {}, TRANS_ERR_TIMEOUT}};
       },
       TRANS_ERR_TIMEOUT, true, "the connection with the Primary PC failed (error 0x2001)"},
      {"a reply cannot be passed back",
       [](PrimaryScript& p, handheld::CommandLayer&) {
         p.script = {{0x11, ReadUserCommand()}, {0x12, ReadUserCommand()}};
         // The first reply gets through; the second is recorded and then reported as failed.
         p.sendFailsAt = 2;
       },
       TRANS_ERR_LINK, true, "the connection with the Primary PC failed (error 0x2005)"},
      {"the handheld goes away",
       [](PrimaryScript& p, handheld::CommandLayer& l) {
         p.script = {{0x11, ReadUserCommand()}, {0x12, ReadUserCommand()}};
         p.onReceive = [&l](int n) {
           // Receives count from 0, so this runs after the first command is done and before the
           // second is fetched. The fault hits the next command the handheld gets, which is the
           // second ReadUser.
           if (n == 1) l.AddFault(Fault::Drop(l.CommandsReceived() + 1));
         };
       },
       TRANS_ERR_LINK, false, "the connection with the handheld failed (error 0x2005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The assignment also wipes the network setup from SetUp, so it has to be given again below.
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    GiveNetworkSetup(model);
    handheld::CommandLayer caseLayer(model);
    // The app talks to this case's layer, which lives only until the end of the loop body; hence
    // the app_.reset() there.
    factory_.handheld = &caseLayer;
    log.clear();
    // Clears the counters and the lent buffers of the case before. The app that used them is
    // already gone, and setUp has to come after this.
    primary = PrimaryScript{};
    c.setUp(primary, caseLayer);
    StartRelayingApp();
    Tick();
    EXPECT_EQ(app_->sessionResult(), c.result);
    EXPECT_TRUE(Logged(c.cause)) << testing::PrintToString(LogTexts());
    EXPECT_EQ(primary.disconnects, 1);
    EXPECT_EQ(primary.deleted, 1);
    EXPECT_EQ(primary.Returned(), primary.Lent());
    // This PC ends the sync, and says it failed.
    EXPECT_EQ(model.syncEnded, c.handheldHearsTheEnd);
    // A handheld that dropped off got no end of sync, so its model has no status or log to look
    // at.
    if (c.handheldHearsTheEnd) {
      EXPECT_EQ(model.endStatus, END_ERROR);
      EXPECT_NE(model.log.find(c.cause), std::string::npos) << model.log;
    }
    app_.reset();
  }
}

TEST_F(RelayTest, AnEmptyBlockFromThePrimaryEndsTheRelayAndNeverReachesTheHandheld) {
  for (const bool inABuffer : {false, true}) {
    SCOPED_TRACE(inABuffer ? "lent in a buffer" : "without a buffer");
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    GiveNetworkSetup(model);
    handheld::CommandLayer caseLayer(model);
    factory_.handheld = &caseLayer;
    log.clear();
    // With lendEmpty the empty block has a zero-length buffer that must be given back; without it
    // the data pointer is null. The length is 0 both ways.
    primary = PrimaryScript{};
    primary.lendEmpty = inABuffer;
    primary.script = {{0x21, ReadUserCommand()}, {0x22, {}}, {0x23, EndOfSyncCommand(0)}};
    uint32_t before = 0;
    primary.onReceive = [&](int n) {
      // Taken just before the empty block is received, so it is the index of the first request
      // that came after it.
      if (n == 1) before = caseLayer.CommandsReceived();
    };
    StartRelayingApp();
    Tick();
    EXPECT_EQ(app_->sessionResult(), TRANS_ERR_BAD_STATE);
    EXPECT_TRUE(Logged("the Primary PC sent an empty command"))
        << testing::PrintToString(LogTexts());
    ASSERT_GT(caseLayer.Requests().size(), before);
    // What the handheld got after the empty block: this PC's log and its end of sync.
    const std::vector<Bytes> requests = caseLayer.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      // Checked first because the next line reads the first byte.
      ASSERT_FALSE(requests[i].empty());
      EXPECT_TRUE(requests[i][0] == 0x2A || requests[i][0] == 0x2F) << int{requests[i][0]};
    }
    EXPECT_TRUE(model.syncEnded);
    EXPECT_EQ(model.endStatus, END_ERROR);
    // Only the first block was answered; the end of sync behind the empty block is never fetched.
    EXPECT_EQ(primary.sentBack.size(), 1u);
    // One block was lent without the empty buffer, two with it.
    EXPECT_EQ(primary.Returned(), primary.Lent());
    app_.reset();
  }
}

TEST_F(RelayTest, ACancelDuringTheRelayReachesThePrimaryOnce) {
  primary.script = {{0x01, ReadUserCommand()},
                    {0x02, ReadUserCommand()},
                    {0x03, ReadUserCommand()},
                    {0x04, EndOfSyncCommand(2)}};
  primary.onReceive = [this](int n) {
    // Pressed before the second of four blocks. The relay passes the cancel on and keeps
    // forwarding until the primary sends its end of sync, whose status 2 the handheld takes as
    // cancelled.
    if (n == 1) app_->OnCancelSync();  // the progress window's Cancel, pumped meanwhile
  };
  StartRelayingApp();
  Tick();
  EXPECT_EQ(primary.cancels, 1);
  EXPECT_EQ(primary.sentBack.size(), 4u);  // the primary still ends the operation
  EXPECT_EQ(Received(0x2F), 1u);
  EXPECT_EQ(model.endStatus, END_CANCELLED);
  EXPECT_EQ(app_->sessionResult(), SR_MGR_CANCELLED);
}

TEST_F(RelayTest, ACancelledRelayThatBreaksOffEndsCancelled) {
  // No end of sync in the script, so the third receive fails with TRANS_ERR_LINK. The cancel
  // outweighs that error: this PC ends the sync itself, as cancelled and not as failed.
  primary.script = {{0x01, ReadUserCommand()}, {0x02, ReadUserCommand()}};
  primary.onReceive = [this](int n) {
    if (n == 1) app_->OnCancelSync();
  };
  StartRelayingApp();
  Tick();
  EXPECT_EQ(primary.cancels, 1);
  EXPECT_TRUE(model.syncEnded);
  EXPECT_EQ(model.endStatus, END_CANCELLED);
  EXPECT_EQ(app_->sessionResult(), SR_MGR_CANCELLED);
}

TEST_F(RelayTest, AnUnreachablePrimaryOffersALocalOperation) {
  struct Case {
    const char* name;
    Answer answer;
    int32_t result;
    uint16_t endStatus;
    bool served;  // the operation ran here instead
    bool toldUnreachable;
  };
  const std::vector<Case> cases = {
      {"cancelled", Answer::Press(platform::ui::IDCANCEL), SR_MGR_CANCELLED, END_CANCELLED, false,
       false},
      {"nobody answers", Answer::TimeOut(), TRANS_ERR_BAD_STATE, END_ERROR, false, true},
      // Last: it leaves the account behind.
      {"local operation", Answer::Press(platform::ui::IDOK), 0, END_SUCCESS, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    GiveNetworkSetup(model);
    handheld::CommandLayer caseLayer(model);
    factory_.handheld = &caseLayer;
    // Each case looks at the dialogs shown, so those of the case before have to go.
    headless().Clear();
    primary = PrimaryScript{};
    primary.connectResult = TRANS_ERR_BAD_STATE;  // the name found nobody
    StartRelayingApp();
    headless().SetScript({c.answer});
    Tick();
    EXPECT_EQ(app_->sessionResult(), c.result);
    EXPECT_EQ(model.endStatus, c.endStatus);
    // No connection came about, so there is none to close, but the transport that tried is still
    // deleted.
    EXPECT_EQ(primary.disconnects, 0);
    EXPECT_EQ(primary.deleted, 1);
    const std::vector<int> shown = Shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), IDD_NO_PRIMARY_PC), shown.end());
    // The local choice counts as agreement: no matching-account prompt follows.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), IDD_CREATE_ACCOUNT), shown.end());
    EXPECT_EQ(Account("Ann Smith") != nullptr, c.served);
    EXPECT_EQ(model.log.find("\nUnable to reach Primary PC.\n") != std::string::npos,
              c.toldUnreachable)
        << model.log;
    app_.reset();
  }
}

TEST_F(RelayTest, AnUnreachablePrimaryWithTheHandheldGoneAsksNothing) {
  primary.connectResult = TRANS_ERR_BAD_STATE;
  // The handheld left while the primary PC was looked for.
  primary.onConnect = [this] { Direct()->failWith = TRANS_ERR_LINK; };
  StartRelayingApp();
  Tick();
  EXPECT_EQ(app_->sessionResult(), SR_CONNECTION_LOST);
  const std::vector<int> shown = Shown();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), IDD_NO_PRIMARY_PC), shown.end());
}

TEST_F(RelayTest, ANetworkTransportThatCannotStartEndsTheOperation) {
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "reset fails" : "not made");
    model = handheld::Model{};
    AddSystemDatabase(model);
    model.userName = "Ann Smith";
    model.userId = 0x1234;
    GiveNetworkSetup(model);
    handheld::CommandLayer caseLayer(model);
    factory_.handheld = &caseLayer;
    primary = PrimaryScript{};
    primary.resetResult = TRANS_ERR_NET_CONFIG;
    // Not part of the script, so resetting that does not reset this. It affects the relay's
    // transport alone, not the app's own listener.
    noTransport = !made;
    StartRelayingApp();
    Tick();
    EXPECT_EQ(app_->sessionResult(), SR_MGR_RELAY_CONNECT) << testing::PrintToString(LogTexts());
    EXPECT_EQ(model.endStatus, END_ERROR);
    EXPECT_NE(model.log.find("this PC failed to initiate a connection with the Primary PC"),
              std::string::npos)
        << model.log;
    EXPECT_EQ(primary.made, made ? 1 : 0);
    // Equal in both cases: 0 and 0 when none was made, 1 and 1 when Reset failed.
    EXPECT_EQ(primary.deleted, primary.made);
    EXPECT_EQ(primary.connects, 0);
    app_.reset();
  }
}

TEST_F(RelayTest, ACancelWhileThePrimaryIsLookedForEndsCancelled) {
  // The connect itself still succeeds, so the cancel is met with an open connection and before the
  // first block is received.
  primary.onConnect = [this] { app_->OnCancelSync(); };
  StartRelayingApp();
  Tick();
  EXPECT_EQ(app_->sessionResult(), SR_MGR_CANCELLED);
  EXPECT_EQ(primary.disconnects, 1);  // the connection made is closed again
  EXPECT_EQ(primary.received, 0);
  EXPECT_EQ(model.endStatus, END_CANCELLED);
}

TEST_F(RelayTest, LocalChosenAtTheRelayPromptServesHereWithoutTheAccountPrompt) {
  // With this off the relay is not taken straight away; the user is asked at the relay prompt
  // first.
  model.netSync.ferrylink = 0;
  StartRelayingApp();
  headless().SetScript({Answer::Press(IDC_LOCAL_OPERATION)});
  Tick();
  EXPECT_EQ(app_->sessionResult(), 0);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  // Choosing local comes before any transport to the primary is made.
  EXPECT_EQ(primary.made, 0);
  const std::vector<int> shown = Shown();
  EXPECT_NE(std::find(shown.begin(), shown.end(), IDD_RELAY_PROMPT), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), IDD_CREATE_ACCOUNT), shown.end());
  CUser* account = Account("Ann Smith");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->GetId(), 0x1234u);
}

}  // namespace
}  // namespace apptest
