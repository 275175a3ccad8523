// The Setup sheet run for a running manager: what it applies, the manager takes.
#include "manager/app/setup_command.h"

#include "manager/app/custom_command.h"

#include "manager/app/tests/app_test_support.h"

#include <fstream>

#include "manager/instance/manager_command.h"
#include "platform/files/paths.h"
#include "suite/condreg/condreg.h"

namespace apptest {
namespace {

// Runs the Setup sheet and the Custom dialog against an application object started inside the
// test, then checks what that object holds: its transports, cradle port, users and modal count.
// Settings needed at start are written before Started(), and the sheet is run after it. The
// callback given to RunSetupSheet plays the user and ends the sheet with Ok or Cancel, so the
// assertions after the call see the outcome. The Custom dialog tests start the application
// themselves and queue any answers beforehand.
class SetupCommand : public AppTest {
 protected:
  app::CTandryApp& Started() {
    app::CTandryApp& app = MakeApp();
    EXPECT_TRUE(app.InitInstance());
    return app;
  }
};

// The list of transports made shows the order: one local at the start, then local and network
// after Ok. The second local is the direct transport coming back, because showing the Local page
// had closed it.
TEST_F(SetupCommand, TheSheetsReloadStartsANetworkKindTurnedOnMeanwhile) {
  app::CTandryApp& app = Started();
  ASSERT_TRUE(app.networkCapable());
  ASSERT_EQ(app.networkTransport(), nullptr);
  settings().SetNumber(managerKey(), "Network", 1);
  // -1 is no possible count, so the later check for 1 also proves that the callback ran.
  int32_t modalWhileOpen = -1;
  app::RunSetupSheet(app, [&](setup::CSetupSheet& sheet) {
    modalWhileOpen = app.modalCount();
    sheet.ShowLocal();
    EXPECT_EQ(app.directTransport(), nullptr);  // closed so that its port can be probed
    sheet.Ok();
  });
  EXPECT_EQ(modalWhileOpen, 1);
  EXPECT_EQ(app.modalCount(), 0);
  EXPECT_EQ(factory_.made, (std::vector<std::string>{"local", "local", "network"}));
  ASSERT_NE(app.networkTransport(), nullptr);
  EXPECT_TRUE(app.networkOpen());
  EXPECT_NE(app.directTransport(), nullptr);
}

TEST_F(SetupCommand, ASheetThatChangedNothingLeavesTheTransportsAlone) {
  settings().SetText(managerKey(), "ModemInitString", "ATZ");
  app::CTandryApp& app = Started();
  CTransportBase* direct = app.directTransport();
  app::RunSetupSheet(app, [](setup::CSetupSheet& sheet) { sheet.Ok(); });
  // An equal pointer alone could be a new object at the old address. The list of transports made,
  // still a single local, rules that out.
  EXPECT_EQ(app.directTransport(), direct);
  EXPECT_EQ(factory_.made, (std::vector<std::string>{"local"}));
}

// The manager writes its start-up cradle port back when it ends: the port
// chosen in the sheet must be that port by then.
TEST_F(SetupCommand, TheCradlePortChosenInTheSheetOutlivesTheManagersExit) {
  deviceFolder_ = platform::JoinPath(home_.path(), "dev");
  ASSERT_TRUE(platform::MakeDirs(deviceFolder_, 0700));
  const std::string onBoard = platform::JoinPath(deviceFolder_, "ttyS0");
  const std::string usb = platform::JoinPath(deviceFolder_, "ttyUSB0");
  std::ofstream(onBoard).put('x');
  std::ofstream(usb).put('x');
  // The start-up port must differ from the one chosen later. With ttyUSB0 stored here already, the
  // last check would pass even if the choice were lost.
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, onBoard.c_str()), CONDREG_OK);
  app::CTandryApp& app = Started();
  app::RunSetupSheet(app, [&](setup::CSetupSheet& sheet) {
    setup::LocalPage& local = sheet.ShowLocal();
    // SelectPort(1) means ttyUSB0 only while the list has this order. A failed ASSERT leaves just
    // the lambda, not the test.
    ASSERT_EQ(local.ports().ports, (std::vector<std::string>{onBoard, usb}));
    local.SelectPort(1);
    sheet.Ok();
  });
  app.ExitInstance();
  char port[256] = {};
  int32_t size = sizeof port;
  ASSERT_EQ(GetPortName(CONDREG_PORT_DIRECT, port, &size), CONDREG_OK);
  EXPECT_EQ(std::string(port), usb);
}

TEST_F(SetupCommand, AnOpenSheetHearsOfEachDeviceThatCameOrWent) {
  app::CTandryApp& app = Started();
  setup::SetupHost host;
  app::FillSetupHost(app, host);
  int heard = 0;
  host.listenForDevices([&] { ++heard; });
  EXPECT_EQ(app.OnManagerCommand(instance::MGRCMD_DEVICE_ARRIVED, 0), 0);
  EXPECT_EQ(app.OnManagerCommand(instance::MGRCMD_DEVICE_REMOVED, 0), 0);
  EXPECT_EQ(heard, 2);
  // The listener refers to a local of this test while the application belongs to the fixture, so
  // it is withdrawn before the test ends. The third notice then leaves the count at 2.
  host.listenForDevices(nullptr);
  app.OnManagerCommand(instance::MGRCMD_DEVICE_ARRIVED, 0);
  EXPECT_EQ(heard, 2);
}

TEST_F(SetupCommand, TheNetworkPageSeesTheManagersUsers) {
  app::CTandryApp& app = Started();
  ASSERT_NE(app.userMgr(), nullptr);
  // Added after the start, so a page built from a list taken at start-up would show 0 entries
  // instead of 1.
  ASSERT_EQ(app.userMgr()->AddUser(std::make_unique<CUser>("Ann", 300)), kUserMgrOk);
  ASSERT_EQ(app.userMgr()->Save(), kUserMgrOk);
  size_t listed = 0;
  app::RunSetupSheet(app, [&](setup::CSetupSheet& sheet) {
    ASSERT_NE(sheet.ShowNetwork(), nullptr);
    listed = sheet.ShowNetwork()->entries().size();
    sheet.Cancel();
  });
  EXPECT_EQ(listed, 1u);
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

class CustomCommand : public AppTest {};

TEST_F(CustomCommand, WithoutUsersItSaysSoAndLeavesNoModalCountBehind) {
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  // Drops what start-up recorded, so that BoxTexts holds just the message of the call below.
  headless().Clear();
  headless().SetEcho(false);
  EXPECT_EQ(app::RunCustomDialog(app, 0), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"There are no users in the database."});
  // The count must return to 0 on this path too, where the call ends with -1 instead of a button
  // code.
  EXPECT_EQ(app.modalCount(), 0);
}

TEST_F(CustomCommand, OpensForTheAccountAskedForAndLowersTheModalCount) {
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  ASSERT_EQ(app.userMgr()->AddUser(std::make_unique<CUser>("Ann", 300)), kUserMgrOk);
  ASSERT_EQ(app.userMgr()->AddUser(std::make_unique<CUser>("Bob", 301)), kUserMgrOk);
  ASSERT_EQ(app.userMgr()->Save(), kUserMgrOk);
  headless().Clear();
  headless().SetEcho(false);
  headless().SetScript({platform::ui::Answer::Escape(), platform::ui::Answer::Escape()});
  EXPECT_EQ(app::RunCustomDialog(app, 301), platform::ui::IDCANCEL);
  EXPECT_EQ(app.modalCount(), 0);
  ASSERT_FALSE(headless().record().empty());
  const auto& shown = headless().record().back();
  EXPECT_EQ(shown.caption, "Custom");
}

}  // namespace
}  // namespace apptest
