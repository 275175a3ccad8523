// The install engine against the simulated handheld in this process: a
// session open on it, a private home with the user's install folder, the log
// captured, and files written into the folder by hand.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conduits/install/install_engine.h"
#include "conduits/install/tests/install_files.h"
#include "platform/msgloop/message_loop.h"
#include "suite/tdlog/tdlog.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace installtest {

using installfiles::Bytes;

// Run stays a stub until the engine core lands: the system information is
// set here, as Run would read it, and RunInstall is called directly.
class TestInstallEngine : public CInstallEngine {
 public:
  // The fixture passes the model's ROM version, so the engine and the simulated handheld agree on
  // it.
  TestInstallEngine(const ConduitRunInfo* info, uint32_t romVersion)
      : CInstallEngine(nullptr, info, nullptr) {
    systemInfo_.romVersion = romVersion;
  }
};

// SetUp opens the session, the test then prepares files and model databases, calls RunInstall and
// checks the folder, the model and the captured log. The log keeps growing over several runs in
// one test.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time zone so that local times don't depend on the machine; tzset makes the C
    // library read the new value.
    setenv("TZ", "UTC0", 1);
    tzset();
    // The message loop and the transport share this one fake clock, so waiting and transfers see
    // the same time.
    platform::MessageLoop::Current().SetClock(&clock);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log.push_back(line); });
    userFolder = home.path() + "/User/";
    folder = userFolder + "Install/";
    std::filesystem::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_INSTALL;
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, "NONE");
    std::strcpy(info.userName, "User");
    info.firstSync = FIRST_SYNC_NONE;
    model.clock = handheld::Date{2026, 12, 19, 10, 30, 0};
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& r) { return layer.Handle(r); }, &clock);
    // If the session can't be opened, the test body is skipped, but TearDown still runs.
    ASSERT_EQ(SyncInit(transport.get()), 0);
  }
  // The session closes first, while its transport is still alive. The hook and the clock pointer
  // refer to this fixture and must be cleared before it is destroyed.
  void TearDown() override {
    SyncDeInit();
    tdlog::SetCaptureHook({});
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  void SetLocalFolder(const std::string& path) {
    // Keeps `folder`, where Put writes, equal to the folder the engine is given. The path needs
    // its trailing slash because Put appends the name directly.
    folder = path;
    std::filesystem::create_directories(folder);
    std::strcpy(info.localFolder, folder.c_str());
  }

  int32_t RunInstall() {
    // Each call uses a new engine and reads the ROM version at that moment, so a test can change
    // the model beforehand. The restart flag is copied out because the engine ends with the call.
    TestInstallEngine engine(&info, model.romVersion);
    const int32_t result = engine.RunInstall();
    restartWanted = engine.RestartWanted();
    return result;
  }

  std::string Put(const std::string& name, const Bytes& bytes, const std::string& in = "") {
    const std::string path = (in.empty() ? folder : in) + name;
    // The name may contain subfolders, which are created here.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Put(const std::string& name, const installfiles::FileSpec& spec,
                  const std::string& in = "") {
    return Put(name, installfiles::BuildFile(spec), in);
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    // lstat doesn't follow links, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
  }
  static Bytes ReadBytes(const std::string& path) {
    // A file that can't be opened gives empty bytes, just like an empty file; use Exists to tell
    // them apart.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  handheld::Database& AddHandheldDb(const std::string& name, uint32_t creator, uint32_t type,
                                    uint16_t attributes = 0) {
    handheld::Database db;
    db.name = name;
    db.creator = creator;
    db.type = type;
    db.attributes = attributes;
    // The single record holds "old", so a test can see whether an install replaced the database.
    db.records.push_back(handheld::Record{0x777, 0, 0, Bytes{'o', 'l', 'd'}});
    return model.AddDatabase(std::move(db));
  }

  // Lines whose text begins with `start`.
  std::vector<tdlog::Line> LinesStartingWith(const std::string& start) const {
    std::vector<tdlog::Line> out;
    for (const tdlog::Line& l : log) {
      // Searching backwards from position 0 can match only at the start of the text, so this is a
      // prefix test.
      if (l.text.rfind(start, 0) == 0) out.push_back(l);
    }
    return out;
  }
  bool Logged(const std::string& text) const {
    for (const tdlog::Line& l : log) {
      if (l.text == text) return true;
    }
    return false;
  }
  std::string LogText() const {
    std::string all;
    for (const tdlog::Line& l : log) all += "[" + std::to_string(l.activity) + "] " + l.text + "\n";
    return all;
  }

  testsupport::TempHome home;
  testsupport::FakeClock clock;
  std::vector<tdlog::Line> log;
  handheld::Model model;
  // The layer refers to the model and the transport calls the layer. Members are destroyed in
  // reverse order, so this order lets each outlive its user.
  handheld::CommandLayer layer{model};
  std::unique_ptr<testsupport::InProcessTransport> transport;
  std::string userFolder, folder;
  ConduitRunInfo info;
  bool restartWanted = false;
};

}  // namespace installtest
