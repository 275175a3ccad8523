// This PC's identity written into the handheld after a local operation: when
// it is written, the bytes that carry it, and every reason it is not.
#include <gtest/gtest.h>

#include <optional>

#include "manager/app/tests/relay_test_support.h"
#include "manager/identity/handheld_user.h"
#include "manager/session/session_status.h"
#include "platform/files/read_file.h"
#include "transport/tcp/host_lookup.h"

namespace apptest {
namespace {

// First byte of the request that writes the network settings; Writes picks requests out by it.
constexpr uint8_t kWriteNetSyncCommand = 0x37;

// This PC as the host-identity code sees it.
class FakeHostLookup : public linkserv::host::HostLookup {
 public:
  FakeHostLookup() { linkserv::host::SetLookupForTest(this); }
  ~FakeHostLookup() override { linkserv::host::SetLookupForTest(nullptr); }
  std::optional<std::string> LocalName() override { return localName; }
  std::optional<linkserv::host::HostEntry> ByName(const std::string& name) override {
    // Knows no name but its own, and not even that once localName or entry has been reset.
    if (localName && name == *localName && entry) return entry;
    return std::nullopt;
  }
  uint32_t ProbeAddress() override { return 0; }

  std::optional<std::string> localName = "desk";
  // The address is held with its first number in the lowest byte: C0, 00, 02, 2C from low to high
  // are 192, 0, 2, 44.
  std::optional<linkserv::host::HostEntry> entry =
      linkserv::host::HostEntry{"desk.example.org", {}, {0x2C0200C0}};  // 192.0.2.44
};

class NetSyncInfoTest : public RelayTest {
 protected:
  void SetUp() override {
    RelayTest::SetUp();
    // The mask comes from the settings and not from the lookup; it is the third text written to
    // the handheld.
    settings().SetText(managerKey(), "SubnetMask", "255.255.255.0");
  }
  // Collects the write requests since the start of the test, oldest first. Nothing clears them, so
  // a test that expects no further write compares with the count it had.
  std::vector<Bytes> Writes() const {
    std::vector<Bytes> out;
    for (const Bytes& r : layer.Requests())
      if (!r.empty() && r[0] == kWriteNetSyncCommand) out.push_back(r);
    return out;
  }
  FakeHostLookup thisPC;
};

// Runs a whole session and compares the request byte for byte, then checks that both sides
// remember the result: the handheld model its new settings, and the account its primary PC.
TEST_F(NetSyncInfoTest, AHandheldWithoutAPrimaryPCGetsThisOne) {
  AddAccount("Ann Smith", 0x1234, true);
  model.netSync = {};  // names no primary PC, Ferrylink off
  StartApp();          // network only: the handheld comes over it
  Network()->pending = true;
  app_->OnPollTimer(0);

  ASSERT_EQ(app_->sessionResult(), 0);
  EXPECT_EQ(model.endStatus, END_SUCCESS);
  // Flags 0xF0, Ferrylink on, 16 zero bytes, the three lengths with their
  // NULs, then the texts.
  Bytes expected = {kWriteNetSyncCommand, 0x01, 0xA0, 0x00, 0x00, 0x42, 0xF0, 0x01};
  expected.insert(expected.end(), 16, 0x00);
  // Two bytes for each length, high byte first: 17, 11 and 14. With the flags, the switch, the 16
  // zeros and these 6 bytes that makes 24 + 42 = 66, the 0x42 in the header.
  for (uint8_t b : {0x00, 0x11, 0x00, 0x0B, 0x00, 0x0E}) expected.push_back(b);
  for (const char* text : {"desk.example.org", "192.0.2.44", "255.255.255.0"}) {
    // The extra 1 takes in the closing NUL, which the lengths above count.
    expected.insert(expected.end(), text, text + std::strlen(text) + 1);
  }
  EXPECT_EQ(Writes(), std::vector<Bytes>{expected});
  EXPECT_EQ(model.netSync.ferrylink, 1);
  EXPECT_EQ(model.netSync.hostName, "desk.example.org");
  EXPECT_EQ(model.netSync.address, "192.0.2.44");
  EXPECT_EQ(model.netSync.subnetMask, "255.255.255.0");
  // And this PC is the account's primary PC from now on.
  CUser* account = Account("Ann Smith");
  ASSERT_NE(account, nullptr);
  std::string ini;
  ASSERT_TRUE(platform::ReadFile(platform::DataDir() + "/" + account->GetDirectory() + "/sync.ini",
                                 1 << 16, ini));
  EXPECT_NE(ini.find("PrimaryPC=1"), std::string::npos) << ini;
}

// Each row spoils one condition of a status that would otherwise lead to a write, and names the
// log line that must explain it. A handheld whose primary PC is unset is treated like one that
// belongs to another PC.
TEST_F(NetSyncInfoTest, NothingIsWrittenWhereTheHandheldMustKeepWhatItHas) {
  struct Row {
    const char* name;
    std::function<void(CSessionStatus&)> change;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"Network off", [](CSessionStatus& s) { s.m_bNetworkEnabled = 0; },
       "The network Tandry setting is disabled. No data has been updated."},
      {"a profile", [](CSessionStatus& s) { s.m_bProfile = 1; },
       "The user is already profiled. No data has been updated."},
      {"host override", [](CSessionStatus& s) { std::strcpy(s.m_netSyncInfo.hostName, "!!"); },
       "The handheld has host override. No data has been updated."},
      {"no network feature", [](CSessionStatus& s) { s.m_bNetFeature = 0; },
       "The handheld is NOT net-enabled. No data has been updated."},
      {"another PC is primary",
       [](CSessionStatus& s) {
         std::strcpy(s.m_netSyncInfo.hostName, "other.example.org");
         s.m_bHostKnown = 1;
         s.m_nPrimaryPC = PRIMARY_PC_NO;
       },
       "The PC is not the user's Primary PC. No data has been updated."},
      {"the primary PC unset",
       [](CSessionStatus& s) {
         std::strcpy(s.m_netSyncInfo.hostName, "other.example.org");
         s.m_bHostKnown = 1;
         s.m_nPrimaryPC = PRIMARY_PC_UNSET;
       },
       "The PC is not the user's Primary PC. No data has been updated."},
  };
  StartApp({"-v"});
  // Holds the poll off, because the session here is opened by hand on the next line and its status
  // is set by the test.
  app_->EnterLogView();  // no poll meanwhile
  OpenSync(Network());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    CSessionStatus& status = SessionStatus();
    // Puts back what the previous row changed, host name included.
    status.Reset();
    status.m_bSessionOpen = 1;
    status.m_bNetworkEnabled = 1;
    status.m_bNetFeature = 1;
    status.m_bNetSyncDb = 1;
    status.m_nPrimaryPC = PRIMARY_PC_YES;
    r.change(status);
    // Leaving the handheld alone is a normal outcome, so it answers 0 just as a successful write
    // does.
    EXPECT_EQ(app_->UpdateNetSyncInfo(), 0);
    EXPECT_TRUE(Logged(r.line)) << testing::PrintToString(LogTexts());
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(model.netSync.hostName, "primary.example.net");
  }
}

TEST_F(NetSyncInfoTest, TheNetSyncDatabaseIsLookedForAgainWhenItWasNotFound) {
  StartApp({"-v"});
  app_->EnterLogView();
  OpenSync(Network());
  CSessionStatus& status = SessionStatus();
  const auto prepare = [&] {
    status.Reset();
    status.m_bSessionOpen = 1;
    status.m_bNetworkEnabled = 1;
    status.m_bNetFeature = 1;
    // Claims that the database was not found earlier, which makes the update search the handheld
    // again before giving up.
    status.m_bNetSyncDb = 0;
    status.m_nPrimaryPC = PRIMARY_PC_YES;
  };
  // There now: written.
  prepare();
  EXPECT_EQ(app_->UpdateNetSyncInfo(), 0);
  // The result of the search is kept in the status.
  EXPECT_EQ(status.m_bNetSyncDb, 1);
  EXPECT_EQ(Writes().size(), 1u);
  EXPECT_EQ(model.netSync.hostName, "desk.example.org");

  // Gone: nothing.
  std::erase_if(model.databases, [](const handheld::Database& d) { return d.name == "NetSync"; });
  // Needed a second time: the first update left the flag at 1, and with that the missing database
  // would not be looked for.
  prepare();
  EXPECT_EQ(app_->UpdateNetSyncInfo(), 0);
  EXPECT_TRUE(Logged(
      "The handheld does not have Network Tandry functionality.  No information was updated."));
  // Still the one write from the first half.
  EXPECT_EQ(Writes().size(), 1u);
}

// The PC has nothing to write about itself here. That counts as a problem of the session and is
// told to the user in both logs, but the update still answers 0.
TEST_F(NetSyncInfoTest, APCWithoutANameOrAddressIsReportedAsAProblem) {
  // Both are taken away before the manager starts, so it never sees a name or an address.
  thisPC.localName.reset();
  thisPC.entry.reset();
  StartApp({"-v"});
  app_->EnterLogView();
  OpenSync(Network());
  CSessionStatus& status = SessionStatus();
  status.Reset();
  status.m_bSessionOpen = 1;
  status.m_bNetworkEnabled = 1;
  status.m_bNetFeature = 1;
  status.m_bNetSyncDb = 1;
  status.m_nPrimaryPC = PRIMARY_PC_YES;
  // Compared as a difference, since starting up may already have counted problems.
  const int32_t problems = app_->sessionProblems();
  model.log.clear();

  EXPECT_EQ(app_->UpdateNetSyncInfo(), 0);  // the operation itself did not fail
  const std::string text =
      "\nThe setup on the handheld could not be updated because the PC does not have a hostname "
      "or IP address.\n";
  EXPECT_EQ(model.log, text);
  EXPECT_TRUE(Logged(text));
  EXPECT_TRUE(Logged("Error getting PC's host info."));
  EXPECT_EQ(app_->sessionProblems(), problems + 1);
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
}  // namespace apptest
