// The expense conduit in the real tandry program: costcond.so registered with
// the condreg tool for the handheld's expense database, synchronised over
// loopback TCP against the simulated handheld in each sync type, with the text
// export written beside the desktop file.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "manager/conduit/conduit_api.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/rowtab21/rowtab21.h"
#include "suite/rowtab21/rowtab_expense.h"
#include "tests/e2e/accounts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/tandry_session.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

using handheld::Bytes;

constexpr uint32_t kExpense = 0x65787073;  // 'exps'
constexpr const char* kExpenseDb = "ExpenseDB";

// A handheld expense body by hand: date word, type, payment, currency, a 0
// byte, then texts 1 to 5 each with its NUL.
Bytes ExpenseBody(uint16_t date, uint8_t type, uint8_t payment, uint8_t currency,
                  const std::vector<std::string>& texts) {
  // The date goes high byte first: 7 March 2024 is 0xF067 and is stored as F0 67.
  Bytes body{
      static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date), type, payment, currency, 0};
  // Writes exactly five texts: missing ones become a lone NUL and extra ones are ignored. {"300",
  // "Ritz"} gives "300", "Ritz" and three empty texts, 12 bytes after the 6 fixed ones.
  for (size_t i = 0; i < 5; ++i) {
    const std::string t = i < texts.size() ? texts[i] : "";
    body.insert(body.end(), t.begin(), t.end());
    body.push_back(0);
  }
  return body;
}
// Packs the years since 1904 above bit 8, the month in bits 5 to 8 and the day in bits 0 to 4. For
// 7 March 2024 that is 120 << 9 | 3 << 5 | 7 = 0xF067. The 16-bit result has room for years 1904
// to 2031.
uint16_t DateWord(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1904) << 9 | month << 5 | day);
}
// Text 1 (the amount) of a handheld body.
std::string AmountOf(const Bytes& body) {
  // Six fixed bytes plus the NUL of an empty amount make 7, the least a body can have. Beyond
  // that, the string is read up to its NUL, so the amount must be terminated.
  if (body.size() < 7) return "";
  return std::string(reinterpret_cast<const char*>(body.data() + 6));
}

// Binary mode keeps the \r\n line ends that the tests compare. A file that cannot be opened gives
// an empty string, which then fails the caller's checks.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// SetUp prepares the handheld and registers the conduit; each test then sets folder from
// AddAccount, starts tandry and calls Sync, changing either side between sessions. The desktop
// helpers build their path from folder, so it must be set before they are used.
class ExpenseConduitSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins local time to UTC so that dates do not depend on the machine's zone; tzset makes this
    // process take up the new value.
    setenv("TZ", "UTC0", 1);
    tzset();
    InitTables5DLL();
    e2e::FillModel(model);
    handheld::Database app;
    app.name = "Expense";
    app.type = 0x6170706C;  // 'appl'
    app.creator = kExpense;
    model.AddDatabase(app);
    handheld::Database data;
    data.name = kExpenseDb;
    data.type = e2e::kData;
    data.creator = kExpense;
    // Categories "Unfiled" and "Paris" (ids 0 and 1), then the four custom
    // currencies at 280 + 28i: entry 0 "Peso", "P", "MXN".
    Bytes block(392, 0);
    // The block starts as zeros, so each name copied without its terminator still ends in a NUL.
    // The category names sit 16 bytes apart, from offset 2.
    std::memcpy(&block[2], "Unfiled", 7);
    std::memcpy(&block[18], "Paris", 5);
    block[259] = 1;
    std::memcpy(&block[280], "Peso", 4);
    std::memcpy(&block[296], "P", 1);
    std::memcpy(&block[300], "MXN", 3);
    data.appBlock = block;
    // The first expense is dated, lies in category 1 (Paris) and uses currency 23, which the
    // export must name United States. The second has 0xFFFF in place of a date, lies in Unfiled
    // and uses currency 128, the custom entry Peso. Both are marked modified.
    data.records = {
        {0x2001, handheld::kAttrDirty, 1,
         ExpenseBody(DateWord(2024, 3, 7), 15, 1, 23, {"12.50", "Cafe", "Paris"})},
        {0x2002, handheld::kAttrDirty, 0, ExpenseBody(0xFFFF, 10, 6, 128, {"300", "Ritz"})},
    };
    model.AddDatabase(data);

    ASSERT_TRUE(e2e::UseNetworkOnly());
    ASSERT_EQ(e2e::RunCommand({CONDREG_TOOL, "register", "exps", "--file", "costcond.so",
                               "--directory", "Expense", "--local-file", "expense.dat",
                               "--remote-database", kExpenseDb, "--priority", "1"}),
              0);
  }

  // Uses the model's own user name and id, so the account is the one this handheld belongs to. The
  // appended "Expense" matches the --directory given at registration.
  std::string AddAccount() { return e2e::AddAccount(model.userName, model.userId, {}, "Expense"); }
  // Saves the choice in the account data on disk; the tests call it while tandry is stopped and
  // start it again afterwards.
  void SetAction(int32_t action) { e2e::SetPermanentAction(model.userId, kExpense, action); }

  void StartTandry() { e2e::StartTandry(tandry, model); }
  std::string Diagnose() const { return e2e::Diagnose(tandry, model); }

  // Tells whether the session ended, not whether the conduit succeeded, so the tests also check
  // the log, the end status or the data.
  bool Sync() { return e2e::RunTcpSession(model).ended; }

  std::vector<std::string> DesktopAmounts() const {
    std::vector<std::string> amounts;
    CExpenseTable table;
    // A file that cannot be opened gives an empty list, which fails the comparison in the test.
    if (table.OpenFrom(folder + "/expense.dat", 0) != 0) return amounts;
    CExpenseRecord record(table, 1);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      std::string text;
      record.GetText(1, text);
      amounts.push_back(text);
    }
    // Sorted as text so the result does not depend on record order and can be compared with the
    // handheld's list.
    std::sort(amounts.begin(), amounts.end());
    return amounts;
  }
  std::vector<std::string> HandheldAmounts() {
    std::vector<std::string> amounts;
    if (handheld::Database* db = model.FindDatabase(kExpenseDb, 0)) {
      for (const handheld::Record& r : db->records) {
        // Records flagged as deleted may still be in the database; they are left out so that both
        // sides are compared on live expenses.
        if (!(r.attributes & handheld::kAttrDeleted)) amounts.push_back(AmountOf(r.data));
      }
    }
    std::sort(amounts.begin(), amounts.end());
    return amounts;
  }
  // Loads the whole desktop file, lets edit change the table in memory and writes it back to the
  // same path. Called between sessions, so the next sync finds the change. The file must already
  // exist, which takes a first sync.
  void EditDesktop(const std::function<void(CExpenseTable&)>& edit) {
    CExpenseTable table;
    ASSERT_EQ(table.OpenFrom(folder + "/expense.dat", 0), 0);
    edit(table);
    ASSERT_EQ(table.SaveTo(folder + "/expense.dat"), 0);
  }
  void AddDesktopExpense(const std::string& amount) {
    EditDesktop([&](CExpenseTable& table) {
      CExpenseRecord added(table, 0);
      // The blank record is appended first; the setters below then fill it in through the same
      // record object.
      ASSERT_EQ(table.AppendBlankRecord(added), 0);
      added.SetText(1, amount);
      added.SetDate(maxDate);
      added.SetCurrency(255);
      // Marks the record as a desktop addition, as a user's own entry would be, for the next sync
      // to pick up.
      added.SetStatus(kStatusAdded);
    });
  }
  // Dereferences without a check, so ExpenseDB must be in the model; SetUp adds it. The reference
  // reaches into the model, so edits through it change what the next session sees.
  handheld::Database& Handheld() { return *model.FindDatabase(kExpenseDb, 0); }

  testsupport::TempHome home;
  handheld::Model model;
  std::string folder;
  e2e::TandryProcess tandry;  // last: stopped first
};

TEST_F(ExpenseConduitSession, FirstSyncWritesTheFileAndItsTextExport) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(DesktopAmounts(), (std::vector<std::string>{"12.50", "300"})) << Diagnose();

  const std::string text = ReadText(folder + "/expense.txt");
  // rfind with position 0 tests for a prefix: the export must begin with the trip list, taken from
  // the two category names.
  EXPECT_EQ(text.rfind("Trips\t2\r\nUnfiled\r\nParis\r\nEnd\r\n", 0), 0u) << text;
  // Lists the two currencies the expenses use, 23 and 128; the custom one brings its code and
  // symbol from the application block.
  EXPECT_NE(text.find("Currency\t2\r\nUnited States\t\t$\r\nPeso\tMXN\tP\r\nEnd\r\n"),
            std::string::npos)
      << text;
  // Follows record 0x2001 through the conversion: date word 0xF067 becomes 3/7/2024, type 15
  // Lunch, payment 1 Cash, currency 23 United States, and the id ends the line in decimal as 8193.
  // The trip header counts 1 because the other expense is in Unfiled.
  EXPECT_NE(text.find("Trip\tParis\t1\r\nParis\t3/7/2024\tLunch\tCash\tUnited "
                      "States\t12.50\tCafe\tParis\t\t\t8193\r\nEnd\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Expenses\t2\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "End\r\n");
}

// The phases build on one another: each starts from the data the last one left, and after the Fast
// sync every phase must end with the same four amounts.
TEST_F(ExpenseConduitSession, EachSyncType) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  // This first sync sets the baseline that lets the next one run as Fast.
  ASSERT_TRUE(Sync()) << Diagnose();
  ASSERT_EQ(DesktopAmounts(), (std::vector<std::string>{"12.50", "300"})) << Diagnose();

  // Fast: both sides' changes meet.
  Handheld().records.push_back(
      {0x2003, handheld::kAttrDirty, 0, ExpenseBody(DateWord(2024, 4, 1), 8, 1, 23, {"40"})});
  AddDesktopExpense("7.25");
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Fast"), std::string::npos) << Diagnose();
  // In text order, as the helpers sort: "300" comes before "40" because '3' is less than '4'.
  const std::vector<std::string> four = {"12.50", "300", "40", "7.25"};
  EXPECT_EQ(DesktopAmounts(), four) << Diagnose();
  EXPECT_EQ(HandheldAmounts(), four) << Diagnose();
  EXPECT_NE(ReadText(folder + "/expense.txt").find("Expenses\t4\r\n"), std::string::npos);

  // Slow: another PC synchronised the handheld last; nothing is duplicated.
  model.lastSyncPcId = 0x0BADC0DE;
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Slow"), std::string::npos) << Diagnose();
  EXPECT_EQ(DesktopAmounts(), four) << Diagnose();
  EXPECT_EQ(HandheldAmounts(), four) << Diagnose();

  // Desktop overwrites handheld: the handheld's own addition goes, and the
  // desktop's currencies stay.
  tandry.Stop();
  SetAction(ACTION_DESKTOP_OVERWRITES);
  Handheld().records.push_back(
      {0x2009, handheld::kAttrDirty, 0, ExpenseBody(0xFFFF, 1, 1, 255, {"handheld only"})});
  // Clears all 28 bytes of custom entry 0, offsets 280 to 307: name, symbol and code. Finding
  // "Peso" there after the sync shows that the desktop's copy was written back.
  std::memset(&(*Handheld().appBlock)[280], 0, 28);  // the handheld lost its Peso
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Desktop overwrites handheld"), std::string::npos)
      << Diagnose();
  // The same four amounts as before, so "handheld only" has been removed and nothing else lost.
  EXPECT_EQ(HandheldAmounts(), four) << Diagnose();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&(*Handheld().appBlock)[280])), "Peso")
      << Diagnose();

  // Handheld overwrites desktop: the desktop's own addition goes.
  tandry.Stop();
  SetAction(ACTION_HANDHELD_OVERWRITES);
  // The amount is plain text used as a marker; if it survived the sync, it would show up as a
  // fifth entry in DesktopAmounts.
  AddDesktopExpense("desktop only");
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is handheld overwrites Desktop"), std::string::npos)
      << Diagnose();
  EXPECT_EQ(DesktopAmounts(), four) << Diagnose();
  // The export must be rewritten along with the table; a count of 5 would mean it still included
  // the discarded desktop record.
  EXPECT_NE(ReadText(folder + "/expense.txt").find("Expenses\t4\r\n"), std::string::npos);
}

}  // namespace
