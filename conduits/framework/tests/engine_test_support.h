// The record engine against the simulated handheld in this process: a session
// open on it, a private home with the conduit's folder, the log captured, and
// helpers that build handheld to-do records and application blocks by hand
// and read or write the desktop file. The to-do conduit is the engine's
// concrete conduit here.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conduits/todo/todo_engine.h"
#include "platform/msgloop/message_loop.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace enginetest {

using handheld::Bytes;

inline constexpr uint32_t kToDoCreator = 0x746F646F;  // 'todo'
inline constexpr const char* kToDoDbName = "ToDoDB";
inline constexpr const char* kDesktopFile = "todo.dat";

// A packed date word, by hand: year - 1904 in bits 15..9, month, day.
inline uint16_t DateWord(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1904) << 9 | month << 5 | day);
}

// A handheld to-do body: date word, priority byte, description and note with NULs.
inline Bytes ToDoBody(uint16_t date, uint8_t priorityByte, const std::string& description,
                      const std::string& note = "") {
  Bytes body{static_cast<uint8_t>(date >> 8), static_cast<uint8_t>(date), priorityByte};
  body.insert(body.end(), description.begin(), description.end());
  body.push_back(0);
  body.insert(body.end(), note.begin(), note.end());
  body.push_back(0);
  return body;
}

// A category part: names (empty: free slot) and ids, mask 0, then `extra`
// application bytes after it.
inline Bytes AppBlock(const std::vector<std::string>& names, const std::vector<uint8_t>& ids,
                      uint16_t changedMask = 0, const Bytes& extra = {}) {
  Bytes block(274, 0);
  block[0] = static_cast<uint8_t>(changedMask >> 8);
  block[1] = static_cast<uint8_t>(changedMask);
  for (size_t i = 0; i < names.size() && i < 16; ++i) {
    std::memcpy(&block[2 + 16 * i], names[i].data(), std::min<size_t>(names[i].size(), 16));
  }
  for (size_t i = 0; i < ids.size() && i < 16; ++i) block[258 + i] = ids[i];
  block.insert(block.end(), extra.begin(), extra.end());
  return block;
}

// One desktop item as tests write and read it.
struct Item {
  uint32_t id = 0;
  int32_t status = kStatusNone;
  bool archived = false;
  int32_t category = 0;
  std::string description;
  std::string note;
  time_t due = maxDate;
  int32_t priority = 1;
  bool completed = false;
  bool isPrivate = false;
};

// An item with the fields a test cares about; the rest keep their defaults.
inline Item MakeItem(uint32_t id, int32_t status, int32_t category, std::string description) {
  Item item;
  item.id = id;
  item.status = status;
  item.category = category;
  item.description = std::move(description);
  return item;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    InitTables5DLL();
    RegisterToDoTableClass();
    platform::MessageLoop::Current().SetClock(&clock);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    folder = home.path() + "/User/ToDo/";
    std::filesystem::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, kDesktopFile);
    info.remoteNames[0] = kToDoDbName;
    info.count = 1;
    info.creator = kToDoCreator;
    info.dbType = kConduitDatabaseType;
    info.firstSync = FIRST_SYNC_NONE;
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& r) { return layer.Handle(r); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
  }
  void TearDown() override {
    SyncDeInit();
    tdlog::SetCaptureHook({});
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  // The handheld's to-do database, made on first use with the block given.
  handheld::Database& HandheldDb(const Bytes& appBlock = AppBlock({"Unfiled", "Business"},
                                                                  {0, 1})) {
    if (handheld::Database* db = model.FindDatabase(kToDoDbName, 0)) return *db;
    handheld::Database db;
    db.name = kToDoDbName;
    db.type = kConduitDatabaseType;
    db.creator = kToDoCreator;
    db.appBlock = appBlock;
    return model.AddDatabase(std::move(db));
  }
  handheld::Record& AddHandheldItem(uint32_t id, uint8_t attributes, uint8_t category,
                                    const Bytes& body) {
    handheld::Database& db = HandheldDb();
    db.records.push_back(handheld::Record{id, attributes, category, body});
    return db.records.back();
  }

  // Runs one engine with the run record as it stands.
  int32_t RunEngine(SyncType type) {
    info.syncType = type;
    CToDoEngine engine(nullptr, &info, nullptr);
    return engine.Run();
  }

  std::string DesktopPath() const { return folder + kDesktopFile; }
  std::string BackupPath() const { return folder + "todo.bak"; }

  // Writes the items (and categories) as the desktop file at `path`.
  void WriteDesktop(const std::vector<Item>& items,
                    const std::vector<CCategory>& categories = {CCategory(0, 0, "Unfiled"),
                                                                CCategory(1, 1, "Business")},
                    const std::string& path = "") {
    CDllToDoTable table;
    for (const CCategory& c : categories) {
      table.GetCategoryManager()->Add(new CCategory(c));
    }
    for (const Item& item : items) {
      CToDoRecord record(table, 1);  // untracked: the statuses are set as given
      ASSERT_EQ(table.AppendBlankRecord(record), 0);
      record.SetRecordId(item.id);
      record.SetCategoryId(item.category);
      record.SetDescription(item.description);
      record.SetNote(item.note);
      record.SetDueDate(item.due);
      record.SetPriority(item.priority);
      record.SetCompleted(item.completed);
      record.SetPrivate(item.isPrivate);
      record.SetArchiveBit(item.archived);
      record.SetStatus(item.status);
    }
    ASSERT_EQ(table.SaveTo(path.empty() ? DesktopPath() : path), 0);
  }

  // The items of a table file, in row order; empty when it does not open.
  static std::vector<Item> ReadItems(const std::string& path, CCategoryMgr* categories = nullptr) {
    std::vector<Item> items;
    CDllToDoTable table;
    if (table.OpenFrom(path, 0) != 0) return items;
    CToDoRecord record(table, 1);
    CBaseIterator it(table);
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      Item item;
      record.GetRecordId(item.id);
      record.GetStatus(item.status);
      item.archived = record.IsArchived();
      record.GetCategoryId(item.category);
      record.GetDescription(item.description);
      record.GetNote(item.note);
      record.GetDueDate(item.due);
      record.GetPriority(item.priority);
      record.GetCompleted(item.completed);
      record.GetPrivate(item.isPrivate);
      items.push_back(item);
    }
    if (categories != nullptr) *categories = *table.GetCategoryManager();
    return items;
  }
  std::vector<Item> Desktop() const { return ReadItems(DesktopPath()); }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const tdlog::Line& l : log) texts.push_back(l.text);
    return texts;
  }
  // The activity of every line, in order.
  std::vector<int32_t> LogActivities() const {
    std::vector<int32_t> out;
    for (const tdlog::Line& l : log) out.push_back(l.activity);
    return out;
  }

  testsupport::TempHome home;
  testsupport::FakeClock clock;
  std::vector<tdlog::Line> log;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  std::unique_ptr<testsupport::InProcessTransport> transport;
  std::string folder;
  ConduitRunInfo info;
};

}  // namespace enginetest
