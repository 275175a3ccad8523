// This PC's identity: the address TransGetHostInfo picks, what TransIsSameHost
// accepts, and the probe of the local address.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "net_test_support.h"
#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"
#include "transport/linkserv.h"
#include "transport/tcp/vnrp.h"

namespace {

using namespace nettest;

// Checks how this PC names itself: which address TransGetHostInfo reports, which texts
// TransIsSameHost takes for this machine, and what ProbeLocalAddress returns. Most tests put the
// host name, its entry and the probed address into FakeLookup, so the results do not depend on the
// machine; the last two use the real system. Settings are written to the current user's store
// under a temporary home before the call that reads them.
class HostIdentity : public testing::Test {
 protected:
  void SetSetting(const char* name, const char* value) {
    platform::SettingsStore::ForCurrentUser().SetText(ManagerSettingsKey(), name, value);
  }
  testsupport::TempHome home;
  FakeLookup lookup;
};

struct InfoCase {
  const char* name;
  // Steers the choice among several addresses; an empty text leaves the setting unwritten.
  const char* preferred;  // IPAddress setting, "" = none
  std::vector<const char*> addresses;
  const char* probe;
  int32_t result;
  const char* address;
};

class HostInfoChoice : public HostIdentity, public testing::WithParamInterface<InfoCase> {};

TEST_P(HostInfoChoice, PicksTheAddress) {
  const InfoCase& c = GetParam();
  if (*c.preferred) SetSetting("IPAddress", c.preferred);
  SetSetting("SubnetMask", "255.255.0.0");
  lookup.localName = "deskpc";
  linkserv::host::HostEntry entry{"deskpc.example", {}, {}};
  for (const char* a : c.addresses) entry.addresses.push_back(Ip(a));
  lookup.entries.push_back({"deskpc", entry});
  // 0 stands for a probe that found no address.
  lookup.probe = *c.probe ? Ip(c.probe) : 0;

  HostInfoType info{};
  ASSERT_EQ(TransGetHostInfo(&info), c.result);
  // The host name is filled in even when no address is found; the subnet mask is copied from the
  // setting on success alone.
  EXPECT_STREQ(info.hostName, "deskpc.example");
  EXPECT_STREQ(info.address, c.address);
  EXPECT_STREQ(info.subnetMask, c.result == 0 ? "255.255.0.0" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Host, HostInfoChoice,
    testing::Values(
        InfoCase{"FirstWithoutPreference",
                 "",
                 {"127.0.1.1", "192.168.1.2", "10.0.0.7"},
                 "",
                 0,
                 "192.168.1.2"},
        InfoCase{
            "NearestToThePreferred", "10.0.0.5", {"192.168.1.2", "10.0.0.7"}, "", 0, "10.0.0.7"},
        InfoCase{"FirstOfEqualDistances", "10.0.0.5", {"10.0.0.3", "10.0.0.7"}, "", 0, "10.0.0.3"},
        InfoCase{
            "OnlyLoopbackAsksTheProbe", "", {"127.0.0.1", "127.0.1.1"}, "10.0.0.9", 0, "10.0.0.9"},
        InfoCase{"EvenFirstByteFromTheProbe", "", {"127.0.1.1"}, "192.168.0.4", 0, "192.168.0.4"},
        InfoCase{"NoProbedAddress", "", {"127.0.1.1"}, "", TRANS_ERR_SEQUENCE, ""},
        InfoCase{"LoopbackProbeIsRefused", "", {"127.0.1.1"}, "127.0.0.1", TRANS_ERR_SEQUENCE, ""},
        InfoCase{"OnlyEightAddressesAreExamined",
                 "",
                 {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6",
                  "127.0.0.7", "127.0.0.8", "10.1.1.1"},
                 "",
                 TRANS_ERR_SEQUENCE,
                 ""}),
    [](const testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

TEST_F(HostIdentity, WithoutAHostNameTheProbeAnswers) {
  lookup.localName = std::nullopt;
  lookup.probe = Ip("10.0.0.9");
  HostInfoType info{};
  ASSERT_EQ(TransGetHostInfo(&info), 0);
  EXPECT_STREQ(info.address, "10.0.0.9");
  EXPECT_STREQ(info.hostName, "");
  // No mask was set in this test, so the field stays empty although the call succeeds.
  EXPECT_STREQ(info.subnetMask, "");
  EXPECT_EQ(TransGetHostInfo(nullptr), TRANS_ERR_BAD_STATE);
}

TEST_F(HostIdentity, SameHostByNameAliasOrAddress) {
  lookup.localName = "DeskPC";
  linkserv::host::HostEntry entry{"deskpc.example", {"desk", "office"}, {}};
  for (int i = 1; i <= 9; ++i)
    entry.addresses.push_back(Ip(("10.0.0." + std::to_string(i)).c_str()));
  lookup.entries.push_back({"DeskPC", entry});
  struct Case {
    const char* text;
    bool same;
  };
  const Case cases[] = {
      {"deskpc", true},    {"DESKPC", true},     {"DeskPc.Example", true}, {"OFFICE", true},
      {"otherpc", false},  {"", false},          {"10.0.0.1", true},       {"10.0.0.8", true},
      {"10.0.0.9", false}, {"10.0.0.10", false},
  };
  for (const Case& c : cases) {
    // TransIsSameHost takes a writable char pointer, so the literal is copied first.
    std::string text = c.text;
    EXPECT_EQ(TransIsSameHost(text.data()), c.same) << c.text;
  }
  EXPECT_FALSE(TransIsSameHost(nullptr));
}

TEST_F(HostIdentity, SameHostWithoutAHostNameComparesTheProbe) {
  lookup.localName = "";
  lookup.probe = Ip("10.0.0.9");
  std::string address = "10.0.0.9", other = "10.0.0.8", name = "deskpc";
  EXPECT_TRUE(TransIsSameHost(address.data()));
  EXPECT_FALSE(TransIsSameHost(other.data()));
  EXPECT_FALSE(TransIsSameHost(name.data()));
  // Without a probed address there is nothing to compare with, and the text that matched before is
  // refused.
  lookup.probe = 0;
  EXPECT_FALSE(TransIsSameHost(address.data()));
}

TEST(HostIdentitySystem, ThisMachinesOwnNameIsTheSameHost) {
  testsupport::TempHome home;
  char name[256] = {};
  // One byte less than the array is offered, so the zeroed last byte ends the name even if it
  // fills the rest.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  // Answered from the name alone: no name-service query leaves the machine.
  EXPECT_TRUE(TransIsSameHost(name));
}

TEST(ProbeLocalAddress, ReadsTheRouteToTheProbeSetting) {
  testsupport::TempHome home;
  auto& store = platform::SettingsStore::ForCurrentUser();
  store.SetText(ManagerSettingsKey(), kProbeAddressValue, "127.0.0.1");
  EXPECT_EQ(ProbeLocalAddress(), Ip("127.0.0.1"));
  store.SetText(ManagerSettingsKey(), kProbeAddressValue, "not an address");
  // A setting that does not parse as an address gives 0, the same value as no address found.
  EXPECT_EQ(ProbeLocalAddress(), 0u);
}

}  // namespace
