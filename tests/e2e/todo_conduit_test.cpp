// The to-do conduit in the real tandry program: taskcond.so registered with
// the condreg tool for the handheld's to-do database, synchronised over
// loopback TCP against the simulated handheld. What the desktop file holds
// afterwards (read with the sqlite3 tool as well), what the handheld holds,
// and which records the handheld was sent.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "tests/e2e/accounts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/tandry_session.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

using handheld::Bytes;

constexpr uint32_t kToDo = 0x746F646F;  // 'todo'
constexpr const char* kToDoDb = "ToDoDB";
constexpr uint8_t kWriteRecord = 0x21;
constexpr uint8_t kDeleteRecord = 0x22;

// A handheld to-do body by hand: due date word (year - 1904, month, day),
// priority byte (bit 7 completed), description and note, each with its NUL.
Bytes ToDoBody(uint16_t date, uint8_t priority, const std::string& description,
               const std::string& note = "") {
  Bytes body{static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date), priority};
  body.insert(body.end(), description.begin(), description.end());
  body.push_back(0);
  body.insert(body.end(), note.begin(), note.end());
  body.push_back(0);
  return body;
}
uint16_t DateWord(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1904) << 9 | month << 5 | day);
}
// The description of a handheld body.
std::string DescriptionOf(const Bytes& body) {
  if (body.size() < 4) return "";
  return std::string(reinterpret_cast<const char*>(body.data() + 3));
}

// What the sqlite3 tool counts in the file's records table; -1 when it fails.
long SqliteCount(const std::string& file) {
  const std::string command = "sqlite3 '" + file + "' 'select count(*) from records' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  long count = -1;
  if (std::fscanf(out, "%ld", &count) != 1) count = -1;
  return pclose(out) == 0 ? count : -1;
}

bool HaveSqliteTool() {
  return std::system("command -v sqlite3 >/dev/null 2>&1") == 0;
}

class ToDoConduitSession : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTables5DLL();
    RegisterToDoTableClass();
    e2e::FillModel(model);
    handheld::Database app;
    app.name = "ToDo";
    app.type = 0x6170706C;  // 'appl'
    app.creator = kToDo;
    model.AddDatabase(app);
    handheld::Database data;
    data.name = kToDoDb;
    data.type = e2e::kData;
    data.creator = kToDo;
    // Category part: "Unfiled" and "Business", ids 0 and 1.
    Bytes block(276, 0);
    std::memcpy(&block[2], "Unfiled", 7);
    std::memcpy(&block[18], "Business", 8);
    block[259] = 1;
    data.appBlock = block;
    data.records = {
        {0x1001, handheld::kAttrDirty, 0, ToDoBody(DateWord(2024, 3, 7), 1, "Call the bank")},
        {0x1002, 0, 1, ToDoBody(0xFFFF, 0x83, "File the report", "Quarterly\nfigures")},
        {0x1003, handheld::kAttrDirty, 1, ToDoBody(DateWord(2025, 1, 2), 2, "Book the flight")},
    };
    model.AddDatabase(data);

    ASSERT_TRUE(e2e::UseNetworkOnly());
    ASSERT_EQ(e2e::RunCommand({CONDREG_TOOL, "register", "todo", "--file", "taskcond.so",
                               "--directory", "ToDo", "--local-file", "todo.dat",
                               "--remote-database", kToDoDb, "--priority", "1"}),
              0);
  }

  // The account for the handheld's user, with a permanent action for the
  // to-do conduit when one is given; answers the to-do folder.
  std::string AddAccount(int32_t action = -1) {
    std::vector<e2e::ConduitAction> actions;
    if (action >= 0) actions.emplace_back(kToDo, action);
    return e2e::AddAccount(model.userName, model.userId, actions, "ToDo");
  }
  void SetAction(int32_t action) { e2e::SetPermanentAction(model.userId, kToDo, action); }

  void StartTandry() { e2e::StartTandry(tandry, model); }
  std::string Diagnose() const { return e2e::Diagnose(tandry, model); }

  // One session; the commands of the records sent to the handheld are counted.
  bool Sync() {
    const e2e::SessionOutcome session = e2e::RunTcpSession(model);
    writes = e2e::CountCommand(session.requests, kWriteRecord);
    deletes = e2e::CountCommand(session.requests, kDeleteRecord);
    return session.ended;
  }

  struct Row {
    uint32_t id;
    std::string description;
    int32_t status;
  };
  std::vector<Row> DesktopRows() const {
    std::vector<Row> rows;
    CDllToDoTable table;
    if (table.OpenFrom(folder + "/todo.dat", 0) != 0) return rows;
    CToDoRecord record(table, 1);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      Row row{};
      record.GetRecordId(row.id);
      record.GetDescription(row.description);
      record.GetStatus(row.status);
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> DesktopTexts() const {
    std::vector<std::string> texts;
    for (const Row& row : DesktopRows()) texts.push_back(row.description);
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  std::vector<std::string> HandheldTexts() {
    std::vector<std::string> texts;
    if (handheld::Database* db = model.FindDatabase(kToDoDb, 0)) {
      for (const handheld::Record& r : db->records) {
        if (!(r.attributes & handheld::kAttrDeleted)) texts.push_back(DescriptionOf(r.data));
      }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  // Edits the desktop file as the desktop application would.
  void EditDesktop(const std::function<void(CDllToDoTable&)>& edit) {
    CDllToDoTable table;
    ASSERT_EQ(table.OpenFrom(folder + "/todo.dat", 0), 0);
    edit(table);
    ASSERT_EQ(table.SaveTo(folder + "/todo.dat"), 0);
  }

  testsupport::TempHome home;
  handheld::Model model;
  std::string folder;
  int writes = 0, deletes = 0;
  e2e::TandryProcess tandry;  // last: stopped first
};

const std::vector<std::string> kFirstTexts = {"Book the flight", "Call the bank",
                                              "File the report"};

TEST_F(ToDoConduitSession, FirstSyncMakesTheDesktopFileAndASecondChangesNothing) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(DesktopTexts(), kFirstTexts) << Diagnose();
  EXPECT_TRUE(platform::FileExists(folder + "/todo.bak"));
  if (HaveSqliteTool()) {
    EXPECT_EQ(SqliteCount(folder + "/todo.dat"), 3);
  } else {
    std::fprintf(stderr, "sqlite3 tool not installed: the file was not opened with it\n");
  }
  // The handheld's change flags are cleared.
  for (const handheld::Record& r : model.FindDatabase(kToDoDb, 0)->records) {
    EXPECT_EQ(r.attributes & handheld::kAttrDirty, 0) << r.id;
  }

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(DesktopTexts(), kFirstTexts);
  EXPECT_EQ(HandheldTexts(), kFirstTexts);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(deletes, 0);
  if (HaveSqliteTool()) {
    EXPECT_EQ(SqliteCount(folder + "/todo.dat"), 3);
  }
}

TEST_F(ToDoConduitSession, ChangesOnBothSidesMeet) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  ASSERT_EQ(DesktopTexts(), kFirstTexts) << Diagnose();

  // The handheld adds one and changes one; the desktop adds one and changes another.
  handheld::Database& db = *model.FindDatabase(kToDoDb, 0);
  db.records.push_back({0x1004, handheld::kAttrDirty, 0, ToDoBody(0xFFFF, 3, "Water plants")});
  db.FindRecord(0x1001)->data = ToDoBody(DateWord(2024, 3, 8), 1, "Call the bank again");
  db.FindRecord(0x1001)->attributes |= handheld::kAttrDirty;
  EditDesktop([](CDllToDoTable& table) {
    CToDoRecord record(table, 0);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      uint32_t id = 0;
      record.GetRecordId(id);
      if (id == 0x1003) record.SetDescription("Book the train");
    }
    CToDoRecord added(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(added), 0);
    added.SetDescription("Pay the rent");
    added.SetDueDate(maxDate);
    added.SetPriority(1);
    added.SetStatus(kStatusAdded);
  });

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  const std::vector<std::string> both = {"Book the train", "Call the bank again", "File the report",
                                         "Pay the rent", "Water plants"};
  EXPECT_EQ(DesktopTexts(), both) << Diagnose();
  EXPECT_EQ(HandheldTexts(), both) << Diagnose();
  // The desktop's new record got the id the handheld gave it.
  for (const Row& row : DesktopRows()) {
    EXPECT_NE(row.id, 0u) << row.description;
    EXPECT_EQ(row.status, kStatusNone) << row.description;
  }
  if (HaveSqliteTool()) {
    EXPECT_EQ(SqliteCount(folder + "/todo.dat"), 5);
  }
}

// Deleted and archived on each side: gone from both, the archived ones in
// the category's archive file beside the desktop table.
TEST_F(ToDoConduitSession, DeletesAndArchivesReachBothSides) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  ASSERT_EQ(DesktopTexts(), kFirstTexts) << Diagnose();

  // The handheld archives "File the report" (deleted, kept for the archive)
  // and adds one; the desktop deletes "Call the bank" and archives
  // "Book the flight".
  handheld::Database& db = *model.FindDatabase(kToDoDb, 0);
  db.FindRecord(0x1002)->attributes |= handheld::kAttrDeleted | handheld::kAttrArchive;
  db.records.push_back({0x1005, handheld::kAttrDirty, 0, ToDoBody(0xFFFF, 2, "Stays")});
  EditDesktop([](CDllToDoTable& table) {
    CToDoRecord record(table, 0);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      uint32_t id = 0;
      record.GetRecordId(id);
      if (id == 0x1001) record.SetStatus(kStatusDeleted);
      if (id == 0x1003) record.SetArchiveBit(true);
    }
  });

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(DesktopTexts(), std::vector<std::string>{"Stays"}) << Diagnose();
  EXPECT_EQ(HandheldTexts(), std::vector<std::string>{"Stays"}) << Diagnose();
  EXPECT_EQ(db.records.size(), 1u);  // the deleted ones purged on the handheld

  std::vector<std::string> archived;
  for (const char* file : {"/Business.TDA", "/Unfiled.TDA"}) {
    CDllToDoTable table;
    if (table.OpenFrom(folder + file, 0) != 0) continue;
    CToDoRecord record(table, 1);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      std::string text;
      record.GetDescription(text);
      archived.push_back(text + (file[1] == 'B' ? " (Business)" : " (Unfiled)"));
    }
  }
  std::sort(archived.begin(), archived.end());
  EXPECT_EQ(archived,
            (std::vector<std::string>{"Book the flight (Business)", "File the report (Business)"}))
      << Diagnose();
}

TEST_F(ToDoConduitSession, EachSyncType) {
  folder = AddAccount();
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();  // handheld overwrites desktop: no desktop file yet
  ASSERT_EQ(DesktopTexts(), kFirstTexts) << Diagnose();

  // Fast: this PC was the last one, only the changed record travels.
  model.FindDatabase(kToDoDb, 0)->FindRecord(0x1002)->attributes |= handheld::kAttrDirty;
  model.FindDatabase(kToDoDb, 0)->FindRecord(0x1002)->data =
      ToDoBody(0xFFFF, 0x83, "File the report now");
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Fast"), std::string::npos) << Diagnose();
  EXPECT_EQ(DesktopTexts(),
            (std::vector<std::string>{"Book the flight", "Call the bank", "File the report now"}));
  EXPECT_EQ(writes, 0);

  // Slow: another PC synchronised the handheld last; nothing is duplicated.
  model.lastSyncPcId = 0x0BADC0DE;
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Slow"), std::string::npos) << Diagnose();
  EXPECT_EQ(DesktopRows().size(), 3u);
  EXPECT_EQ(HandheldTexts().size(), 3u);

  // Desktop overwrites handheld: the handheld's own change is lost.
  tandry.Stop();
  SetAction(ACTION_DESKTOP_OVERWRITES);
  model.FindDatabase(kToDoDb, 0)
      ->records.push_back({0x1009, handheld::kAttrDirty, 0, ToDoBody(0xFFFF, 1, "Handheld only")});
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is Desktop overwrites handheld"), std::string::npos)
      << Diagnose();
  EXPECT_EQ(HandheldTexts(), DesktopTexts());
  EXPECT_EQ(HandheldTexts().size(), 3u);

  // Handheld overwrites desktop: the desktop's own change is lost.
  tandry.Stop();
  SetAction(ACTION_HANDHELD_OVERWRITES);
  EditDesktop([](CDllToDoTable& table) {
    CToDoRecord added(table, 0);
    ASSERT_EQ(table.AppendBlankRecord(added), 0);
    added.SetDescription("Desktop only");
    added.SetDueDate(maxDate);
    added.SetStatus(kStatusAdded);
  });
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_NE(model.log.find("Sync type is handheld overwrites Desktop"), std::string::npos)
      << Diagnose();
  EXPECT_EQ(DesktopTexts(), HandheldTexts());
  EXPECT_EQ(DesktopRows().size(), 3u);
  EXPECT_EQ(writes, 0);
}

}  // namespace
