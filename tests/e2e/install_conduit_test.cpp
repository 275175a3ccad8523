// The install conduit in the real tandry program: a database file queued for
// the handheld's user is installed over loopback TCP against the simulated
// handheld, copied into the user's backup folder when its header asks, and
// restored from there when the handheld comes back reset. A link cut in the
// middle of an install leaves the file queued for the next session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conduits/install/tests/install_files.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/instqueue/instqueue.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/tandry_session.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

using handheld::Bytes;

constexpr int32_t kInstallKind = 1;
constexpr uint8_t kWriteRecord = 0x21;

class InstallConduitSession : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::FillModel(model);
    model.password.clear();  // a reset handheld asks for none
    ASSERT_TRUE(e2e::UseNetworkOnly());
    CUserMgr users;
    users.Load(platform::DataDir());
    ASSERT_EQ(users.AddUser(std::make_unique<CUser>(model.userName, model.userId)), kUserMgrOk)
        << users.LastError();
    ASSERT_EQ(users.Save(), kUserMgrOk) << users.LastError();
    CUser* account = nullptr;
    users.FindById(model.userId, account);
    ASSERT_NE(account, nullptr);
    accountFolder = platform::JoinPath(platform::DataDir(), account->GetDirectory());

    spec.name = "My Data";
    spec.attributes = 0x08;  // keep a backup copy
    spec.appInfo = Bytes{'a', 'p', 'p'};
    spec.records = {{0x40, 1, 0x101, {'o', 'n', 'e'}},
                    {0, 2, 0x102, {'t', 'w', 'o'}},
                    {0, 0, 0x103, {'t', 'h', 'r', 'e', 'e'}}};
  }

  void Queue(const installfiles::FileSpec& file, const std::string& name) {
    const std::string source = platform::JoinPath(home.path(), name);
    const Bytes bytes = installfiles::BuildFile(file);
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(QueueInstallFile(model.userName.c_str(), kInstallKind, source.c_str(), name.c_str()),
              INSTQUEUE_OK);
  }
  int32_t Pending() { return CountPendingInstalls(model.userName.c_str(), kInstallKind); }

  void StartTandry(const std::vector<std::string>& script = {}) {
    e2e::StartTandry(tandry, model, script);
  }
  std::string Diagnose() const { return e2e::Diagnose(tandry, model); }

  // One session. With cutAtWrite, the link goes down at the first record
  // written to the handheld.
  bool Sync(bool cutAtWrite = false) {
    const auto hook = [cutAtWrite](const Bytes& request) {
      const bool write = !request.empty() && request[0] == kWriteRecord;
      return e2e::RequestTurn{
          cutAtWrite && write ? e2e::RequestTurn::kCut : e2e::RequestTurn::kPass, {}};
    };
    return e2e::RunTcpSession(model, hook, cutAtWrite).ended;
  }

  // The backup copies under the account's backup folder.
  std::vector<std::string> BackupCopies() const {
    std::vector<std::string> found;
    std::error_code error;
    const std::string backup = platform::JoinPath(accountFolder, "Backup");
    for (std::filesystem::recursive_directory_iterator it(backup, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file()) found.push_back(it->path().filename().string());
    }
    return found;
  }
  void ExpectInstalled() {
    handheld::Database* db = model.FindDatabase("My Data", 0);
    ASSERT_NE(db, nullptr) << Diagnose();
    ASSERT_EQ(db->records.size(), 3u) << Diagnose();
    EXPECT_EQ(db->records[0].id, 0x101u);
    EXPECT_EQ(db->records[0].data, (Bytes{'o', 'n', 'e'}));
    EXPECT_EQ(db->records[2].data, (Bytes{'t', 'h', 'r', 'e', 'e'}));
    ASSERT_TRUE(db->appBlock.has_value());
    EXPECT_EQ(*db->appBlock, (Bytes{'a', 'p', 'p'}));
  }

  testsupport::TempHome home;
  handheld::Model model;
  std::string accountFolder;
  installfiles::FileSpec spec;
  e2e::TandryProcess tandry;  // last: stopped first
};

TEST_F(InstallConduitSession, AQueuedFileIsInstalledAndCopiedForBackupThenRestored) {
  ASSERT_NO_FATAL_FAILURE(Queue(spec, "My Data.vdb"));
  ASSERT_EQ(Pending(), 1);
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  ExpectInstalled();
  EXPECT_EQ(Pending(), 0) << Diagnose();
  EXPECT_EQ(BackupCopies(), std::vector<std::string>{"My_Data.VDB"}) << Diagnose();

  // The handheld comes back reset: no user id, its databases gone. The
  // account is taken for it again, and its backup folder is restored.
  tandry.Stop();
  model.userId = 0;
  model.lastSyncPcId = 0;
  ASSERT_NE(model.FindDatabase("My Data", 0), nullptr);
  std::erase_if(model.databases, [](const handheld::Database& d) { return d.name == "My Data"; });
  {
    CUserMgr users;
    ASSERT_EQ(users.Load(platform::DataDir()), kUserMgrOk);
    CUser* account = nullptr;
    users.FindByName(model.userName, account);
    ASSERT_NE(account, nullptr);
    account->SetSynchronised(false);
    ASSERT_EQ(users.Save(), kUserMgrOk);
  }
  // The user takes the account offered for the reset handheld.
  ASSERT_NO_FATAL_FAILURE(StartTandry({"# the users list", "press 1"}));
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_NE(Diagnose().find("Attempting to restore with conduit: setupcond.so"), std::string::npos)
      << Diagnose();
  ExpectInstalled();
  EXPECT_FALSE(BackupCopies().empty());  // the backup folder keeps its copies
}

TEST_F(InstallConduitSession, ALinkCutDuringAnInstallLeavesTheFileQueuedForTheNextSession) {
  spec.attributes = 0;
  ASSERT_NO_FATAL_FAILURE(Queue(spec, "My Data.vdb"));
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync(true)) << Diagnose();
  EXPECT_EQ(Pending(), 1) << Diagnose();

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  ExpectInstalled();
  EXPECT_EQ(Pending(), 0) << Diagnose();
  EXPECT_TRUE(BackupCopies().empty());
}

}  // namespace
