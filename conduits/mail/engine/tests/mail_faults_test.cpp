// Failures in turn: each mail-system operation, each handheld command with a
// handheld error, and the link cut at each command. A failed run reports its
// error, sends nothing after a lost link, keeps the store and logs off; the
// next clean run brings both sides to where an undisturbed run would have,
// and a run after that changes nothing.
#include <set>

#include "conduits/mail/engine/tests/mail_engine_support.h"
#include "conduits/mail/store/message_mgr.h"

namespace mailtest {
namespace {

// Where both sides stand: the handheld's live subjects by category, the
// inbox's messages with their marks, and what was sent.
struct Sides {
  std::vector<std::string> handheld;
  std::vector<std::string> desktop;
  std::set<std::string> sent;
  bool operator==(const Sides&) const = default;
};

void PrintTo(const Sides& s, std::ostream* os) {
  *os << "handheld:";
  for (const std::string& t : s.handheld) *os << " [" << t << "]";
  *os << " desktop:";
  for (const std::string& t : s.desktop) *os << " [" << t << "]";
  *os << " sent:";
  for (const std::string& t : s.sent) *os << " [" << t << "]";
}

class MailFaultsTest : public MailEngineTest {
 protected:
  // A first sync, then a change of every kind on both sides.
  void Prepare() {
    model.databases.clear();
    model.open.clear();
    model.log.clear();
    std::filesystem::remove(StorePath());
    std::filesystem::remove(StorePath() + ".bad");
    inbox = Inbox{};
    SetRecordByteBudget(kUnlimitedByteBudget);
    inbox.messages.push_back(Desktop("1", "Stays", TimeOf(2024, 5, 1, 9, 0)));
    inbox.messages.push_back(Desktop("2", "Read on handheld", TimeOf(2024, 5, 1, 9, 1)));
    inbox.messages.push_back(Desktop("3", "Deleted on handheld", TimeOf(2024, 5, 1, 9, 2)));
    inbox.messages.push_back(Desktop("4", "Gone from desktop", TimeOf(2024, 5, 1, 9, 3)));
    inbox.messages.push_back(Desktop("5", "Read on desktop", TimeOf(2024, 5, 1, 9, 4)));
    inbox.messages.push_back(Desktop("6", "Kept on handheld", TimeOf(2024, 5, 1, 9, 5)));
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    auto record = [&](const std::string& subject) -> handheld::Record& {
      for (handheld::Record& r : MailDb().records) {
        if (TextsOf(r.data)[0] == subject) return r;
      }
      ADD_FAILURE() << subject;
      return MailDb().records.front();
    };
    record("Read on handheld").data[4] |= kFlagRead >> 8;
    record("Read on handheld").attributes |= handheld::kAttrDirty;
    record("Deleted on handheld").attributes |= handheld::kAttrDeleted;
    record("Kept on handheld").category = 3;
    record("Kept on handheld").attributes |= handheld::kAttrDirty;
    inbox.Find("4")->deleted = true;
    inbox.Find("5")->read = true;
    inbox.messages.push_back(Desktop("7", "New on desktop", TimeOf(2024, 5, 1, 9, 6)));
    AddRecord(
        0x900, handheld::kAttrDirty, kMailOutbox,
        MailRecord(0, 0, 0, kPriorityNormalBits, {"Written on handheld", "", "x@y", "", "", ""}));
    commands.clear();
    log.clear();
  }

  Sides Now() {
    Sides s;
    for (const handheld::Record& r : MailDb().records) {
      if ((r.attributes & handheld::kAttrDeleted) != 0) continue;
      s.handheld.push_back(std::to_string(r.category) + " " + TextsOf(r.data)[0] +
                           ((FlagsOf(r.data) & kFlagRead) != 0 ? " read" : ""));
    }
    for (const InboxMessage& m : inbox.messages) {
      s.desktop.push_back(m.id + (m.read ? " read" : "") + (m.deleted ? " deleted" : ""));
    }
    for (const SentMessage& m : inbox.sent) s.sent.insert(m.subject);
    std::sort(s.handheld.begin(), s.handheld.end());
    return s;
  }

  // What an undisturbed run makes of Prepare's state.
  Sides Expected(SyncType type, uint32_t* commandCount = nullptr) {
    Prepare();
    const uint32_t start = layer.CommandsReceived();
    EXPECT_EQ(Run(type), 0) << AllLog();
    if (commandCount) *commandCount = layer.CommandsReceived() - start;
    return Now();
  }

  // A clean run of the type after the disturbed one reaches the expected
  // sides; a fast run after that changes nothing.
  void ExpectRecovery(const Sides& expected, SyncType type = SYNC_FAST) {
    Reconnect();
    log.clear();
    ASSERT_EQ(Run(type), 0) << AllLog();
    EXPECT_EQ(Now(), expected);
    commands.clear();
    const std::string store = StoreBytes();
    const std::vector<std::string> records = Snapshot();
    ASSERT_EQ(Run(SYNC_FAST), 0) << AllLog();
    EXPECT_EQ(Count(kCmdWriteRecord), 0);
    EXPECT_EQ(Snapshot(), records);
    EXPECT_EQ(StoreBytes(), store);
    EXPECT_EQ(Now(), expected);
  }
};

TEST_F(MailFaultsTest, TheUndisturbedRunDoesEveryChange) {
  const Sides s = Expected(SYNC_FAST);
  EXPECT_EQ(s.handheld, (std::vector<std::string>{"0 New on desktop", "0 Read on desktop read",
                                                  "0 Read on handheld read", "0 Stays",
                                                  "3 Kept on handheld read"}));
  EXPECT_EQ(s.desktop, (std::vector<std::string>{"1", "2 read", "3 read deleted", "4 deleted",
                                                 "5 read", "6 read deleted", "7"}));
  EXPECT_EQ(s.sent, std::set<std::string>{"Written on handheld"});
}

// Each operation of the mail system failing at every call, in each handled
// sync type.
TEST_F(MailFaultsTest, EachMailOperationFailing) {
  struct Case {
    Op op;
    int32_t result;    // of a fast or slow run
    const char* line;  // its error line, when the run calls it
  };
  const Case cases[] = {
      {Op::kSend, 0, "   - Could not send the following message to the Desktop Mail System:"},
      {Op::kFindNext, kMailNextFailed,
       "   - Failed while trying to retrieve the next message from the Desktop Mail System."},
      {Op::kDelete, kMailDeleteFailed,
       "   - Could not delete the following message from the Desktop Mail System:"},
      {Op::kMarkRead, kMailMarkReadFailed,
       "   - Could not mark the following message as being read on the Desktop Mail System:"},
      {Op::kRead, 0, "   - Could not read the next message from the Desktop Mail System's Inbox."},
      {Op::kFree, 0, nullptr},
      {Op::kLogon, kMailLogonFailed, nullptr},
      {Op::kLogoff, 0, "   - Failed while trying to Logoff of the Desktop Mail System."},
  };
  for (SyncType type : {SYNC_FAST, SYNC_SLOW, SYNC_DESKTOP_OVERWRITES}) {
    const Sides expected = Expected(type);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(OpName(c.op)) + " in type " + std::to_string(type));
      Prepare();
      int calls = 0, logoffs = 0;
      const int32_t result = Run(
          type, [&](TestMailSystem& e) { e.Fail(c.op); },
          [&](TestMailSystem& e) {
            calls = e.Calls(c.op);
            logoffs = e.Calls(Op::kLogoff);
          });
      if (type != SYNC_DESKTOP_OVERWRITES) {
        EXPECT_EQ(result, c.result) << AllLog();
      }
      if (result != 0) {
        EXPECT_EQ(EndActivity(), kLogSectionEndError);
      } else {
        EXPECT_EQ(EndActivity(), kLogSectionEndOk);
      }
      if (c.line != nullptr && calls > 0) {
        EXPECT_TRUE(LoggedWith(c.line, kLogCopyToDesktopFailed)) << AllLog();
      }
      EXPECT_EQ(logoffs, c.op == Op::kLogon ? 0 : 1);
      EXPECT_TRUE(Unregistered());
      if (type == SYNC_DESKTOP_OVERWRITES) continue;  // overwrites again next time
      ExpectRecovery(expected);
    }
  }
}

// Each handheld command the run sends failing in turn with a handheld error.
TEST_F(MailFaultsTest, EachHandheldCommandFailingInTurn) {
  uint32_t total = 0;
  const Sides expected = Expected(SYNC_FAST, &total);
  ASSERT_GT(total, 10u);
  for (uint32_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("handheld error at command " + std::to_string(n));
    Prepare();
    layer.AddFault(handheld::Fault::Error(layer.CommandsReceived() + n, handheld::kErrSystem));
    int logoffs = 0;
    const int32_t result =
        Run(SYNC_FAST, {}, [&](TestMailSystem& e) { logoffs = e.Calls(Op::kLogoff); });
    const bool registration = commands[n - 1] == kCmdRegister;
    if (result != 0 && !registration) {
      EXPECT_EQ(EndActivity(), kLogSectionEndError);
    }
    EXPECT_EQ(logoffs, registration ? 0 : 1);
    EXPECT_TRUE(Unregistered());
    ExpectRecovery(expected);
  }
}

// The link cut at each command: the run fails with the lost link, sends
// nothing after it, still saves the store and logs off.
TEST_F(MailFaultsTest, ALinkCutAtEachCommand) {
  for (SyncType type : {SYNC_FAST, SYNC_DESKTOP_OVERWRITES}) {
    uint32_t total = 0;
    const Sides expected = Expected(type, &total);
    for (uint32_t cut = 1; cut <= total; ++cut) {
      SCOPED_TRACE("type " + std::to_string(type) + ", link cut at command " + std::to_string(cut));
      Prepare();
      const uint32_t start = layer.CommandsReceived();
      layer.AddFault(handheld::Fault::Drop(start + cut));
      int logoffs = 0;
      const int32_t result =
          Run(type, {}, [&](TestMailSystem& e) { logoffs = e.Calls(Op::kLogoff); });
      EXPECT_EQ(result, SR_CONNECTION_LOST);
      EXPECT_EQ(layer.CommandsReceived() - start, cut);
      // Only the registration comes before the logon.
      EXPECT_EQ(logoffs, commands[cut - 1] == kCmdRegister ? 0 : 1);
      if (commands[cut - 1] != kCmdRegister) {
        EXPECT_EQ(EndActivity(), kLogSectionEndError);
      }
      ExpectRecovery(expected, type);
    }
  }
}

}  // namespace
}  // namespace mailtest
