// The to-do engine with seams for the run's tests: a handheld command can be
// made to fail the n-th time it arrives, the results of the desktop pass and
// the save can be set, and the calls of the reconciliation are counted.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "conduits/framework/tests/engine_test_support.h"
#include "conduits/todo/todo_adaptor.h"
#include "tests/support/command_faults.h"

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
inline constexpr uint8_t kCmdMoveCategory = 0x2C;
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

class TestEngine : public CToDoEngine {
 public:
  explicit TestEngine(ConduitRunInfo* info) : CToDoEngine(nullptr, info, nullptr) {}

  SpyAdaptor& UseSpyAdaptor() {
    adaptor_ = std::make_unique<SpyAdaptor>();
    return static_cast<SpyAdaptor&>(*adaptor_);
  }
  void SetRomVersion(uint32_t rom) { systemInfo_.romVersion = rom; }
  CRecordAdaptor& Adaptor() { return *adaptor_; }

  int32_t SyncRecord(CBaseRecord& h, CBaseRecord& d, CBaseRecord& b) override {
    ++syncRecordCalls;
    if (onSyncRecord) onSyncRecord();
    return CToDoEngine::SyncRecord(h, d, b);
  }
  int32_t SendDesktopChanges(CBaseRecord& record) override {
    ++desktopPasses;
    if (desktopPassResult) return *desktopPassResult;
    return CToDoEngine::SendDesktopChanges(record);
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

class RunTest : public EngineTest, public testsupport::CommandFaults {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The same handheld, behind a hand that can fail one command.
    SyncDeInit();
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& request) { return AnswerThrough(layer, request); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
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
  bool Logged(const std::string& text) const {
    for (const tdlog::Line& line : log) {
      if (line.text == text) return true;
    }
    return false;
  }
  bool LoggedActivity(int32_t activity) const {
    for (const tdlog::Line& line : log) {
      if (line.activity == activity) return true;
    }
    return false;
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
