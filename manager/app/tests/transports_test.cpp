// The transports of the enabled connection kinds, and what a failing one does.
#include "manager/app/tests/app_test_support.h"
#include "platform/ui/ui_codes.h"

namespace apptest {
namespace {

// A test stores its settings first and then calls Started, so that InitInstance finds them.
class Transports : public AppTest {
 protected:
  void Store(const char* name, uint32_t value) { settings().SetNumber(managerKey(), name, value); }
  app::CTandryApp& Started() {
    // These are EXPECT checks because the ASSERT macros return without a value, which a function
    // returning a reference cannot do.
    app::CTandryApp& app = MakeApp();
    EXPECT_TRUE(app.InitInstance());
    return app;
  }
};

TEST_F(Transports, DefaultsOpenOnlyTheDirectTransport) {
  app::CTandryApp& app = Started();
  EXPECT_EQ(factory_.made, (std::vector<std::string>{"local"}));
  EXPECT_NE(app.directTransport(), nullptr);
  EXPECT_TRUE(app.networkCapable());
  EXPECT_FALSE(app.networkEnabled());
  EXPECT_TRUE(headless().record().empty());
}

TEST_F(Transports, EachEnabledKindGetsItsTransport) {
  Store("Modem", 1);
  Store("Network", 1);
  app::CTandryApp& app = Started();
  EXPECT_EQ(factory_.made, (std::vector<std::string>{"local", "modem", "network"}));
  EXPECT_NE(app.modemTransport(), nullptr);
  EXPECT_NE(app.networkTransport(), nullptr);
  EXPECT_TRUE(app.networkOpen());
}

// Each case fails one step of one transport. The first number of its Behaviour fails the reset and
// the second the listening, while 0 lets a step succeed: {5, 0} ends in "cannot be reset", {0, 7}
// in "cannot listen".
TEST_F(Transports, AFailingTransportIsDroppedWithItsErrorTextShown) {
  struct Case {
    const char* kind;
    Behaviour fails;
    const char* text;
  } cases[] = {
      {"local", {5, 0}, "local cannot be reset"},
      {"local", {0, 7}, "local cannot listen"},
      {"modem", {9, 0}, "modem cannot be reset"},
      {"modem", {0, 3}, "modem cannot listen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.text);
    headless().Clear();
    // Without this, the failure set by an earlier case would still apply, and a modem case would
    // show the local error box as well.
    factory_.behaviour.clear();
    factory_.behaviour[c.kind] = c.fails;
    Store("Modem", 1);
    app::CTandryApp& app = Started();
    CTransportBase* slot =
        std::string(c.kind) == "local" ? app.directTransport() : app.modemTransport();
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(app.localEnabled() && app.modemEnabled());  // the kind stays on
    // An ASSERT, since the lines below index the first record and must not run on an empty list.
    ASSERT_EQ(headless().record().size(), 1u);
    EXPECT_EQ(headless().record()[0].text, c.text);
    EXPECT_EQ(headless().record()[0].caption, "Tandry Manager");
    EXPECT_TRUE(headless().record()[0].flags & platform::ui::MB_SYSTEMMODAL);
    // Showing the box must leave no modal count behind.
    EXPECT_EQ(app.modalCount(), 0);
    // Each pass starts an application of its own, so this one is ended first.
    app.ExitInstance();
  }
}

// Unlike the local and modem kinds, which stay enabled after a failure, the network kind is turned
// off in the application and in the stored settings.
TEST_F(Transports, AFailingNetworkTransportSwitchesTheNetworkKindOff) {
  Store("Network", 1);
  factory_.behaviour["network"] = {0, 1};
  app::CTandryApp& app = Started();
  EXPECT_EQ(app.networkTransport(), nullptr);
  EXPECT_FALSE(app.networkEnabled());
  EXPECT_FALSE(app.networkOpen());
  // The fallback 7 is neither 0 nor 1, so a missing value cannot pass for a stored 0.
  EXPECT_EQ(settings().GetNumber(managerKey(), "Network", 7), 0u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"network cannot listen"}));
}

TEST_F(Transports, OnlyAStoredNetworkCapableValueMakesThePcNotNetworkCapable) {
  // The value itself does not matter: even a stored 1 gives false, and only a missing value, as in
  // the defaults test, gives true.
  for (uint32_t stored : {0u, 1u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stored);
    // The list grows with every transport made, so the previous pass must be removed before the
    // exact comparison below.
    factory_.made.clear();
    Store("NetworkCapable", stored);
    Store("Network", 1);
    app::CTandryApp& app = Started();
    EXPECT_FALSE(app.networkCapable());
    EXPECT_FALSE(app.networkEnabled());
    EXPECT_EQ(factory_.made, (std::vector<std::string>{"local"}));
    // Network is off for this run only. The stored 1 survives, whereas a failing network transport
    // has it overwritten with 0.
    EXPECT_EQ(settings().GetNumber(managerKey(), "Network", 7), 1u);  // not rewritten
    app.ExitInstance();
  }
}

TEST_F(Transports, AQuietReloadShowsNothingAndAnswersByWhatOpened) {
  app::CTandryApp& app = Started();
  // The application started with a working local transport, so the -1 below can only come from the
  // reload meeting this new failure.
  factory_.behaviour["local"] = {1, 0};
  headless().Clear();
  EXPECT_EQ(app.OnManagerCommand(instance::MGRCMD_RELOAD_SETTINGS, 0), -1);
  EXPECT_TRUE(headless().record().empty());
  factory_.behaviour["local"] = {0, 0};
  EXPECT_EQ(app.OnManagerCommand(instance::MGRCMD_RELOAD_SETTINGS, 0), 0);
  EXPECT_NE(app.directTransport(), nullptr);
}

}  // namespace
}  // namespace apptest
