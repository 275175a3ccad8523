// The network-settings conduit in the real tandry program: a service template
// queued for the handheld's user is written into the handheld's "NetworkDB"
// over loopback TCP against the simulated handheld and taken out of the
// user's folder. A refused write or a link cut leaves it for the next
// session; stray entries of the folder are left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/instqueue/instqueue.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tandry_fixture.h"
#include "tests/e2e/tandry_session.h"
#include "tests/handheld/commands/wire.h"
#include "tests/handheld/tcp/tcp_handheld.h"
#include "tests/support/temp_home.h"

namespace {

using handheld::Bytes;

// The install-queue kind that queuing, counting and finding the pending folder all pass, so the
// three look at the same queue.
constexpr int32_t kServiceKind = 2;
// First byte of a record-write request; the hook in Sync picks out writes by it and encodes the
// refusal as a reply to the same command.
constexpr uint8_t kWriteRecord = 0x21;

// Queue and Pending work on the user's folder from the desktop side, Services and the model show
// the handheld's side, and Sync runs one session between them. The tandry process must be started
// before the first Sync and then serves every further session of the test.
class NetSettingsConduitSession : public ::testing::Test {
 protected:
  enum class Fault { kNone, kRefuseWrites, kCutAtWrite };

  // The account is saved to disk before the pending folder is asked for, because the queue is
  // addressed by user name and tandry runs as a process of its own.
  void SetUp() override {
    e2e::FillModel(model);
    model.password.clear();
    ASSERT_TRUE(e2e::UseNetworkOnly());
    CUserMgr users;
    users.Load(platform::DataDir());
    ASSERT_EQ(users.AddUser(std::make_unique<CUser>(model.userName, model.userId)), kUserMgrOk)
        << users.LastError();
    ASSERT_EQ(users.Save(), kUserMgrOk) << users.LastError();
    char folder[512] = {};
    int32_t size = sizeof folder;
    ASSERT_EQ(GetPendingInstallFolder(model.userName.c_str(), kServiceKind, folder, &size),
              INSTQUEUE_OK);
    servicesFolder = folder;
  }

  // The unnamed stream is destroyed at the end of its statement, so the text is flushed and the
  // file closed before it is queued. A failed assertion here only leaves this function, which is
  // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Queue(const std::string& name, const std::string& text) {
    const std::string source = platform::JoinPath(home.path(), name);
    std::ofstream(source, std::ios::binary) << text;
    ASSERT_EQ(QueueInstallFile(model.userName.c_str(), kServiceKind, source.c_str(), name.c_str()),
              INSTQUEUE_OK);
  }
  int32_t Pending() { return CountPendingInstalls(model.userName.c_str(), kServiceKind); }

  void StartTandry(const std::vector<std::string>& script = {}) {
    e2e::StartTandry(tandry, model, script);
  }
  std::string Diagnose() const { return e2e::Diagnose(tandry, model); }

  // One session, with the fault given at the handheld's record writes.
  bool Sync(Fault fault = Fault::kNone) {
    // An empty request is ruled out before its first byte is read. The fault is captured by value
    // and hits every write of the session, not just the first.
    const auto hook = [fault](const Bytes& request) {
      const bool write = !request.empty() && request[0] == kWriteRecord;
      if (write && fault == Fault::kCutAtWrite) return e2e::RequestTurn{e2e::RequestTurn::kCut, {}};
      if (write && fault == Fault::kRefuseWrites) {
        return e2e::RequestTurn{
            e2e::RequestTurn::kReply,
            handheld::EncodeReply(kWriteRecord, handheld::Reply::Error(handheld::kErrNoSpace),
                                  false)};
      }
      return e2e::RequestTurn{};
    };
    // True means only that the session ended, which also holds after a refused write; whether the
    // template arrived must be checked with Services and Pending.
    return e2e::RunTcpSession(model, hook, fault == Fault::kCutAtWrite).ended;
  }

  // The service names of the handheld's network records.
  std::vector<std::string> Services() {
    // A missing database gives the same empty list as one without records.
    std::vector<std::string> names;
    if (handheld::Database* db = model.FindDatabase("NetworkDB", 0)) {
      for (const handheld::Record& r : db->records) {
        // The name starts at byte 26, so a record needs at least 27 bytes to be listed.
        if (r.data.size() > 26)
          names.emplace_back(reinterpret_cast<const char*>(r.data.data() + 26));
      }
    }
    return names;
  }
  bool InFolder(const std::string& name) const {
    std::error_code error;
    // The link itself is examined, not its target, and the error code keeps a missing entry from
    // throwing.
    return std::filesystem::symlink_status(servicesFolder + "/" + name, error).type() !=
           std::filesystem::file_type::not_found;
  }

  // Declared first, so it outlives the process and the other members.
  testsupport::TempHome home;
  handheld::Model model;
  std::string servicesFolder;
  e2e::TandryProcess tandry;  // last: stopped first
};

TEST_F(NetSettingsConduitSession, AQueuedTemplateIsInstalledAndRemoved) {
  // No serviceName line here, so the service takes the file's name without its extension:
  // "MyISP.svt" gives "MyISP".
  ASSERT_NO_FATAL_FAILURE(Queue("MyISP.svt", "set userID bob\nset phoneNumber 555\ngetip\n"));
  ASSERT_EQ(Pending(), 1);
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(Services(), std::vector<std::string>{"MyISP"}) << Diagnose();
  EXPECT_EQ(Pending(), 0) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  handheld::Database* db = model.FindDatabase("NetworkDB", 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->creator, 0x6E657477u);  // netw

  // Queued again: the stored record of that name is replaced.
  ASSERT_NO_FATAL_FAILURE(Queue("myisp.txt", "set serviceName MYISP\n"));
  // Taken before the second session, so that the later comparison shows the record was overwritten
  // in place rather than deleted and added anew.
  const uint32_t id = db->records.at(0).id;
  ASSERT_TRUE(Sync()) << Diagnose();
  // One entry, not two: "MYISP" matched the stored "MyISP" despite the different case, and its
  // spelling comes from the serviceName line, not from "myisp.txt".
  ASSERT_EQ(Services(), std::vector<std::string>{"MYISP"}) << Diagnose();
  EXPECT_EQ(model.FindDatabase("NetworkDB", 0)->records.at(0).id, id);
  EXPECT_EQ(Pending(), 0);
}

TEST_F(NetSettingsConduitSession, ARefusedWriteLeavesTheTemplateForTheNextSession) {
  ASSERT_NO_FATAL_FAILURE(Queue("MyISP.svt", "getip\n"));
  // The scripted press answers the box about the session's problems.
  ASSERT_NO_FATAL_FAILURE(StartTandry({"# the problems of the session", "press 1"}));
  ASSERT_TRUE(Sync(Fault::kRefuseWrites)) << Diagnose();
  EXPECT_TRUE(Services().empty());
  EXPECT_EQ(Pending(), 1) << Diagnose();
  EXPECT_NE(model.log.find("Can't write preferences to database."), std::string::npos)
      << Diagnose();

  // Nothing is queued again and tandry is not restarted: the template left behind is enough.
  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(Services(), std::vector<std::string>{"MyISP"}) << Diagnose();
  EXPECT_EQ(Pending(), 0);
}

TEST_F(NetSettingsConduitSession, ALinkCutAtTheWriteLeavesTheTemplateForTheNextSession) {
  ASSERT_NO_FATAL_FAILURE(Queue("MyISP.svt", "getip\n"));
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync(Fault::kCutAtWrite)) << Diagnose();
  EXPECT_EQ(Pending(), 1) << Diagnose();

  ASSERT_TRUE(Sync()) << Diagnose();
  EXPECT_EQ(model.endStatus, 0) << Diagnose();
  EXPECT_EQ(Services(), std::vector<std::string>{"MyISP"}) << Diagnose();
  EXPECT_EQ(Pending(), 0);
}

TEST_F(NetSettingsConduitSession, StrayEntriesOfTheFolderAreLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(Queue("Work.svt", "set userID ann\n"));
  // Three kinds of stray entry: a subdirectory holding a template, a dot-named partial file, and a
  // symbolic link to a template elsewhere.
  std::filesystem::create_directory(servicesFolder + "/old");
  std::ofstream(servicesFolder + "/old/inner.svt") << "getip\n";
  std::ofstream(servicesFolder + "/.Work.svt.tmp-1") << "set userID half";
  const std::string outside = platform::JoinPath(home.path(), "outside.svt");
  std::ofstream(outside) << "set userID other\n";
  std::filesystem::create_symlink(outside, servicesFolder + "/link.svt");
  ASSERT_NO_FATAL_FAILURE(StartTandry());
  ASSERT_TRUE(Sync()) << Diagnose();
  // Had a stray been installed, its service would be listed beside "Work".
  EXPECT_EQ(Services(), std::vector<std::string>{"Work"}) << Diagnose();
  EXPECT_FALSE(InFolder("Work.svt"));
  for (const char* kept : {"old/inner.svt", ".Work.svt.tmp-1", "link.svt"})
    EXPECT_TRUE(InFolder(kept)) << kept;
  // InFolder does not follow the link, so its target is checked separately.
  EXPECT_TRUE(platform::FileExists(outside));
}

}  // namespace
