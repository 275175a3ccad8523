// What start-up leaves running, the shut-down order, and the first account.
#include <cstdio>
#include <fstream>

#include "manager/app/tests/app_test_support.h"
#include "manager/instance/manager_command.h"
#include "platform/files/paths.h"
#include "platform/ui/tray.h"
#include "suite/condreg/condreg.h"

namespace apptest {
namespace {

class Lifecycle : public AppTest {};

TEST_F(Lifecycle, StartUpLeavesTheTimerTheWindowAndTheTrayTip) {
  // Written before InitInstance, so the values read back below show that start-up took them from
  // the settings.
  settings().SetNumber(managerKey(), "WakeUpPoll", 250);
  settings().SetText(managerKey(), "DemoUser", "Demo");
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  EXPECT_NE(app.pollTimerId(), 0u);
  EXPECT_EQ(app.wakeUpPoll(), 250u);
  // No test setting covers this one, so it is the default: 2 * 1024 * 1024 bytes.
  EXPECT_EQ(app.requiredDiskspace(), 2097152u);
  EXPECT_EQ(app.demoUser(), "Demo");
  EXPECT_EQ(app.appName(), "Tandry Manager");
  EXPECT_EQ(platform::FindWindow("Tandry Manager", "Tandry Manager"), app.mainWindow());
  EXPECT_EQ(app.trayTip(), "Last Tandry: <none>");
  const platform::ui::TrayIcon* icon = platform::ui::FindTrayIcon(app.mainWindow(), 10021);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->tip, "Last Tandry: <none>");
  EXPECT_EQ(icon->callbackMessage, 0x8064u);
  EXPECT_EQ(icon->icon, 10021);
  EXPECT_EQ(app::TheApp(), &app);
  // Kept in a local because mainWindow() gives 0 after ExitInstance, and the tray lookup below
  // still needs the old handle.
  const platform::Hwnd window = app.mainWindow();
  app.ExitInstance();
  EXPECT_EQ(platform::ui::FindTrayIcon(window, 10021), nullptr);  // gone with the window
  EXPECT_EQ(app.appName(), "tandry");
  EXPECT_EQ(app.mainWindow(), 0u);
}

TEST_F(Lifecycle, ShutDownRunsInItsOrder) {
  // The port name and the two settings below give the application all three kinds of transport, so
  // the expected list covers closing each of them.
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, "/dev/ttyTANDRY"), CONDREG_OK);
  settings().SetNumber(managerKey(), "Modem", 1);
  settings().SetNumber(managerKey(), "Network", 1);
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.directPortName(), "/dev/ttyTANDRY");
  // Drops the steps recorded during start-up, leaving only those of the shut-down.
  events_.clear();
  EXPECT_EQ(app.ExitInstance(), 0);
  // The application's trace steps and the fake transports' own lines go into the same list, so it
  // shows how they interleave. Each transport is stopped and deleted before the next one is
  // touched, and all of them are gone before TransUnInit.
  EXPECT_EQ(events_, (Events{"StopPollTimer", "CloseTransports", "StopListen local", "delete local",
                             "StopListen modem", "delete modem", "StopListen network",
                             "delete network", "SetPortName", "TransUnInit", "CloseSingleInstance",
                             "RestoreAppName", "FreeLanguageLibrary", "DestroyMainWindow"}));
  EXPECT_EQ(app.pollTimerId(), 0u);
}

TEST_F(Lifecycle, ManagerCommandsThatNeedNoWindowOfTheirOwn) {
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.InitInstance());
  const platform::Hwnd wnd = app.mainWindow();
  EXPECT_EQ(platform::SendMessage(wnd, instance::WM_MANAGER_COMMAND, instance::MGRCMD_PING, 0),
            0xBEC5);
  EXPECT_EQ(
      platform::SendMessage(wnd, instance::WM_MANAGER_COMMAND, instance::MGRCMD_SESSION_QUERY, 0),
      0);
  // An unknown command is answered with 0, so a sender can tell it from the 0xBEC5 that the ping
  // and exit commands return.
  EXPECT_EQ(platform::SendMessage(wnd, instance::WM_MANAGER_COMMAND, 0x1234, 0), 0);
  // Exit closes the main window, which ends the loop.
  EXPECT_EQ(platform::SendMessage(wnd, instance::WM_MANAGER_COMMAND, instance::MGRCMD_EXIT, 0),
            0xBEC5);
  // The exit command has already been handled, so the loop finds its end waiting and returns 0
  // instead of blocking.
  EXPECT_EQ(loop_.Run(), 0);
  EXPECT_FALSE(platform::IsWindow(wnd));
  // The window is already gone here, so this also covers a shut-down that has no window left to
  // destroy.
  app.ExitInstance();
}

class FirstAccount : public AppTest {
 protected:
  std::string setupKey() const { return std::string(platform::kSuiteKey) + "\\Setup"; }
};

TEST_F(FirstAccount, AnEmptyDatabaseGetsTheSetupAccountAndLosesTheSetupSection) {
  settings().SetText(setupKey(), "NewUser", "Jane Doe");
  // A second value that LoadUsers has no use for here shows that the whole section is deleted, not
  // just NewUser.
  settings().SetText(setupKey(), "Other", "x");
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.LoadUsers());
  CUser* account = nullptr;
  ASSERT_EQ(app.userMgr()->GetFirst(account), kUserMgrOk);
  EXPECT_EQ(account->GetName(), "Jane Doe");
  EXPECT_FALSE(settings().KeyExists(setupKey()));
  // The file name is appended directly, which relies on the base directory ending in a separator.
  EXPECT_TRUE(platform::FileExists(app.usersBaseDirectory() + "users.dat"));
  // A second start finds the account and creates none.
  CUserMgr again;
  // This manager reads the folder afresh, so the count below checks what was saved to disk and not
  // what the application holds in memory.
  ASSERT_EQ(again.Load(app.usersBaseDirectory()), kUserMgrOk);
  int count = 0;
  // The loop tests the pointer and ignores the results, so it relies on GetNext setting it to null
  // after the last account.
  for (again.GetFirst(account); account != nullptr; again.GetNext(account)) ++count;
  EXPECT_EQ(count, 1);
}

TEST_F(FirstAccount, AnEmptySetupNameOnlyDeletesTheSection) {
  settings().SetText(setupKey(), "NewUser", "");
  app::CTandryApp& app = MakeApp();
  ASSERT_TRUE(app.LoadUsers());
  CUser* account = nullptr;
  // No account is made from an empty name, so there is no first one to get.
  EXPECT_NE(app.userMgr()->GetFirst(account), kUserMgrOk);
  EXPECT_FALSE(settings().KeyExists(setupKey()));
}

TEST_F(FirstAccount, AUsersFileThatCannotBeReadKeepsTheSetupSectionForALaterStart) {
  settings().SetText(setupKey(), "NewUser", "Jane Doe");
  char core[261];
  // Carries the buffer's capacity into the call.
  int32_t size = sizeof core;
  ASSERT_EQ(GetCoreDirectory(core, &size), CONDREG_OK);
  // The stream is a temporary, so it is closed at the end of this statement and the text is on
  // disk before LoadUsers opens the file.
  std::ofstream(std::string(core) + "/users.dat", std::ios::binary) << "not a users file";
  app::CTandryApp& app = MakeApp();
  // LoadUsers still reports success with an unreadable file; the difference shows only in the kept
  // section and the missing account. Deleting the section here would lose the name before any
  // account had been made from it.
  ASSERT_TRUE(app.LoadUsers());
  EXPECT_EQ(settings().GetText(setupKey(), "NewUser", ""), "Jane Doe");
  CUser* account = nullptr;
  EXPECT_NE(app.userMgr()->GetFirst(account), kUserMgrOk);
}

}  // namespace
}  // namespace apptest
