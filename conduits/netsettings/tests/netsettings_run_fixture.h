// The conduit's run against the simulated handheld in this process: a session
// open on it, a private home with the conduit's folder, the log captured, and
// a hook that may answer a command in the handheld's place.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "conduits/netsettings/tests/netsettings_test_support.h"
#include "manager/conduit/conduit_api.h"
#include "platform/msgloop/message_loop.h"
#include "synclib/sync_api.h"
#include "tests/handheld/commands/command_layer.h"
#include "tests/handheld/commands/model.h"
#include "tests/handheld/commands/wire.h"
#include "tests/support/in_process_transport.h"
#include "tests/support/temp_home.h"

namespace netsettest {

// Lets a test run the conduit without a device: requests go through an in-process transport to the
// simulated handheld, which works on model. SetUp() makes the folder, fills info and opens the
// session; the test then puts files in, runs the conduit and looks at model, the requests sent and
// the captured log. TearDown() ends the session while the transport still exists.
inline constexpr uint8_t kOpenDbCommand = 0x17;
inline constexpr uint8_t kReadRecordCommand = 0x20;
inline constexpr uint8_t kWriteRecordCommand = 0x21;
inline constexpr uint8_t kOpenConduitCommand = 0x2E;

inline handheld::Answer HandheldError(uint8_t command, uint16_t error) {
  return handheld::Answer{handheld::EncodeReply(command, handheld::Reply::Error(error), false)};
}

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MessageLoop::Current().SetClock(&clock);
    // The closing slash is needed, as names are appended to folder directly.
    folder = home.path() + "/User/Services/";
    std::filesystem::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_INSTALL;
    std::strcpy(info.localFolder, folder.c_str());
    std::strcpy(info.localFileName, "NONE");
    std::strcpy(info.userName, "User");
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& request) {
          // An answer from the hook keeps the request from the model, so a refused write stores
          // nothing; nullopt passes it on. The hook is still empty while SyncInit() runs below.
          if (intercept) {
            if (std::optional<handheld::Answer> answer = intercept(request)) return *answer;
          }
          return layer.Handle(request);
        },
        &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
  }
  void TearDown() override {
    SyncDeInit();
    // The message loop outlives the fixture, so it must not keep a pointer to this clock.
    platform::MessageLoop::Current().SetClock(nullptr);
  }

  std::string Put(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(folder + name, std::ios::binary) << text;
    return folder + name;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing by itself.
    return lstat(path.c_str(), &st) == 0;
  }
  handheld::Database* NetworkDb() { return model.FindDatabase("NetworkDB", 0); }
  handheld::Database& AddNetworkDb() {
    handheld::Database db;
    db.name = "NetworkDB";
    db.creator = 0x6E657477;
    db.type = 0x44415441;
    return model.AddDatabase(std::move(db));
  }
  // The number of requests that began with command.
  size_t Sent(uint8_t command) const {
    size_t n = 0;
    for (const Bytes& r : transport->sent) n += !r.empty() && r[0] == command;
    return n;
  }

  testsupport::TempHome home;
  // Declared before transport, which holds its address and so has to be destroyed first; model
  // stands before layer for the same reason.
  testsupport::FakeClock clock;
  CapturedLog captured;
  handheld::Model model;
  handheld::CommandLayer layer{model};
  std::function<std::optional<handheld::Answer>(const Bytes&)> intercept;
  std::unique_ptr<testsupport::InProcessTransport> transport;
  std::string folder;
  ConduitRunInfo info;
};

}  // namespace netsettest
