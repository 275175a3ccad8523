// The to-do engine with seams for the run's tests: a handheld command can be
// made to fail the n-th time it arrives, the results of the desktop pass and
// the save can be set, and the calls of the reconciliation are counted.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "conduits/framework/tests/engine_test_support.h"
#include "conduits/todo/todo_adaptor.h"

namespace enginetest {

// Handheld command numbers the run sends.
inline constexpr uint8_t kCmdReadSysInfo = 0x12;
inline constexpr uint8_t kCmdOpenDb = 0x17;
inline constexpr uint8_t kCmdCreateDb = 0x18;
inline constexpr uint8_t kCmdCloseDb = 0x19;
inline constexpr uint8_t kCmdReadNextModified = 0x1F;
inline constexpr uint8_t kCmdReadRecord = 0x20;
inline constexpr uint8_t kCmdWriteRecord = 0x21;
inline constexpr uint8_t kCmdDeleteRecord = 0x22;
inline constexpr uint8_t kCmdPurgeDeleted = 0x26;
inline constexpr uint8_t kCmdResetFlags = 0x27;
inline constexpr uint8_t kCmdRegister = 0x2E;

// Sees what the record buffer holds when a record arrives for unpacking.
class SpyAdaptor : public CToDoAdaptor {
 public:
  int32_t UnpackRecord(CBaseRecord& record, HandheldRecordBlock* block) override {
    bufferSizes.push_back(block->bufferSize);
    bool clean = true;
    for (size_t i = block->dataSize; i < block->bufferSize; ++i) clean = clean && !block->buffer[i];
    cleanTails.push_back(clean);
    return CToDoAdaptor::UnpackRecord(record, block);
  }
  std::vector<uint16_t> bufferSizes;
  std::vector<bool> cleanTails;  // the bytes after the record's data were all zero
};

// While the category reconciliation and the record reconciliation are not
// in this build, the run goes through small stand-ins for them.
inline constexpr bool kStandIns = true;

class TestEngine : public CToDoEngine {
 public:
  explicit TestEngine(ConduitRunInfo* info) : CToDoEngine(nullptr, info, nullptr) {}

  int32_t ReadHandheldCategories() override {
    return kStandIns ? 0 : CToDoEngine::ReadHandheldCategories();
  }
  int32_t SyncCategories() override { return kStandIns ? 0 : CToDoEngine::SyncCategories(); }
  int32_t AddRecordToTable(CBaseRecord& record, CBaseTable& table) override {
    if (!kStandIns) return CToDoEngine::AddRecordToTable(record, table);
    std::unique_ptr<CBaseRecord> copy;
    if (CreateRecord(copy, table, 0) != 0) return kAddToTableFailed;
    return table.AppendDuplicateRecord(record, *copy, 1) == 0 ? 0 : kAddToTableFailed;
  }
  int32_t WriteNewRemoteRecord(CBaseRecord& record) override {
    if (!kStandIns) return CToDoEngine::WriteNewRemoteRecord(record);
    HandheldRecordBlock block{};
    std::unique_ptr<uint8_t[]> storage;
    if (AllocRecordBuffer(&block, kToDoRecordBuffer, storage) != 0) return kNoNewRecordBuffer;
    block.handle = DatabaseHandle();
    if (adaptor_->PackRecord(record, &block) != 0) return kPackRecordFailed;
    const int32_t written = SyncWriteRec(&block);
    if (written == 0) record.SetRecordId(block.recordId);
    return written;
  }
  // Handheld records win; a deleted one leaves its desktop row pending.
  int32_t StandInSyncRecord(CBaseRecord& h, CBaseRecord& d) {
    uint32_t id = 0;
    h.GetRecordId(id);
    CBaseIterator rows(*MainTable());
    const bool found = rows.FindByRecordId(id, d, 0) == 0;
    if (h.IsArchived() || h.IsDeleted()) {
      if (found) d.SetStatus(kStatusPending);
      return h.IsArchived() ? AddCleanRecord(h, *ArchiveTable()) : 0;
    }
    if (!found) return AddCleanRecord(h, *MainTable());
    if (d.CopyFrom(h) != 0) return -1;
    return d.SetStatus(kStatusNone);
  }
  int32_t StandInDesktopPass(CBaseRecord& r) {
    CBaseIterator rows(*MainTable());
    for (int32_t f = rows.FindFirst(r, 0); f == 0; f = rows.FindNext(r, 0)) {
      if (r.IsPending()) r.SetStatus(kStatusDeleted);
    }
    PurgeDesktopDeleted();
    return 0;
  }

  SpyAdaptor& UseSpyAdaptor() {
    adaptor_ = std::make_unique<SpyAdaptor>();
    return static_cast<SpyAdaptor&>(*adaptor_);
  }
  void SetRomVersion(uint32_t rom) { systemInfo_.romVersion = rom; }
  CRecordAdaptor& Adaptor() { return *adaptor_; }

  int32_t SyncRecord(CBaseRecord& h, CBaseRecord& d, CBaseRecord& b) override {
    ++syncRecordCalls;
    if (onSyncRecord) onSyncRecord();
    return kStandIns ? StandInSyncRecord(h, d) : CToDoEngine::SyncRecord(h, d, b);
  }
  int32_t SendDesktopChanges(CBaseRecord& record) override {
    ++desktopPasses;
    if (desktopPassResult) return *desktopPassResult;
    return kStandIns ? StandInDesktopPass(record) : CToDoEngine::SendDesktopChanges(record);
  }
  int32_t SaveDesktopFile(const std::string& path) override {
    if (saveResult) return *saveResult;
    return CToDoEngine::SaveDesktopFile(path);
  }

  std::function<void()> onSyncRecord;
  int syncRecordCalls = 0;
  int desktopPasses = 0;
  std::optional<int32_t> desktopPassResult;
  std::optional<int32_t> saveResult;
};

class RunTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The same handheld, behind a hand that can fail one command.
    SyncDeInit();
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& request) { return Answer(request); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
  }

  // The occurrence-th arrival (from 1) of the command fails with a handheld
  // error word, or drops the link when the word is 0.
  void FailCommand(uint8_t command, int occurrence, uint16_t error) {
    failures[{command, occurrence}] = error;
  }

  int Count(uint8_t command) const {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }

  // Runs a fresh test engine of the type given; after sees it once it ran.
  int32_t Run(SyncType type, const std::function<void(TestEngine&)>& setup = {},
              const std::function<void(TestEngine&)>& after = {}) {
    info.syncType = type;
    TestEngine engine(&info);
    if (setup) setup(engine);
    const int32_t result = engine.Run();
    if (after) after(engine);
    return result;
  }

  // Whether the session's conduit token was given back.
  bool Unregistered() {
    int32_t token = 0;
    if (SyncRegisterConduit(&token) != 0) return false;
    SyncUnRegisterConduit(token);
    return true;
  }

  int32_t EndActivity() const { return log.empty() ? -2 : log.back().activity; }

  std::vector<uint8_t> commands;
  std::map<std::pair<uint8_t, int>, uint16_t> failures;

 private:
  handheld::Answer Answer(const Bytes& request) {
    const uint8_t command = request.empty() ? 0 : request[0];
    commands.push_back(command);
    auto it = failures.find({command, Count(command)});
    if (it != failures.end()) {
      const uint32_t next = layer.CommandsReceived() + 1;
      layer.AddFault(it->second == 0 ? handheld::Fault::Drop(next)
                                     : handheld::Fault::Error(next, it->second));
    }
    return layer.Handle(request);
  }
};

// A desktop item with the fields the run's tests vary.
inline Item ItemOf(uint32_t id, int32_t status = kStatusNone, bool archived = false,
                   std::string description = "") {
  Item item;
  item.id = id;
  item.status = status;
  item.archived = archived;
  item.description = std::move(description);
  return item;
}

// A handheld record that is unchanged or changed.
inline constexpr uint8_t kClean = 0;
inline constexpr uint8_t kChanged = handheld::kAttrDirty;

}  // namespace enginetest
