// The Setup sheet's Modem and Network pages and the TCP/IP settings dialog
// the Network page opens, run through the Setup command's entry, worked
// through their widgets, captured, and what OK wrote checked.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/dialogs/setup_pages.h"
#include "manager/dialogs/setup_sheet.h"
#include "manager/startup/manager_settings.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/profile/profile_file.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialog.h"
#include "platform/ui_qt/tests/qt_test_util.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

using namespace platform;
using namespace platform::ui;
using namespace setup;
using platform::ui_qt::DialogWindow;
using qt_test::Click;
using qt_test::TextOf;
using qt_test::WidgetOf;

// Tests that drive the Setup sheet as a user would and then read back what was stored. Each test
// fills in host, installs an answer hook and calls RunSetupSheet, which returns once the hook's
// clicks or keys have closed the sheet. The hook works the Qt widgets while the dialog waits, and
// checks after the run read the settings store and the users' sync.ini files. SetUp prepares a
// data folder, a port file and an empty set of users, which host points to.
class QtSetupPagesTest : public qt_test::QtTest {
 protected:
  // The base SetUp goes first because it makes the application and the current front-end. The home
  // member already exists by then, as members are constructed before SetUp runs.
  void SetUp() override {
    QtTest::SetUp();
    base = DataDir();
    ASSERT_TRUE(MakeDirs(base));
    users.Load(base);
    const std::string dev = JoinPath(home.path(), "dev");
    ASSERT_TRUE(MakeDirs(dev));
    port = JoinPath(dev, "ttyS0");
    // The temporary stream closes at the end of the statement, leaving an empty file at the port's
    // path before the path is registered for both kinds of connection.
    std::ofstream(port) << "";
    ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, port.c_str()), CONDREG_OK);
    ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, port.c_str()), CONDREG_OK);
    host.devRoot = dev;
    host.users = &users;
    host.networkCapable = true;
  }
  // Reloads before reading, so the answer reflects what was saved and not values kept from an
  // earlier read. A name that was never written gives nullopt, which the Cancel tests rely on.
  std::optional<std::string> Stored(const char* name) {
    SettingsStore::ForCurrentUser().Reload();
    return SettingsStore::ForCurrentUser().GetText(startup::ManagerKey(), name);
  }
  std::optional<uint32_t> Number(const char* name) {
    SettingsStore::ForCurrentUser().Reload();
    return SettingsStore::ForCurrentUser().GetNumber(startup::ManagerKey(), name);
  }
  // The plain pointer is taken before the move, since account is null afterwards; users owns the
  // object and the caller must not delete it. The folder is made here because sync.ini is written
  // inside it. Failures use EXPECT, as gtest's ASSERT cannot be used in a function that returns a
  // value.
  CUser* AddWithFolder(const std::string& name, uint32_t id) {
    auto account = std::make_unique<CUser>(name, id);
    CUser* kept = account.get();
    EXPECT_EQ(users.AddUser(std::move(account)), kUserMgrOk) << name;
    EXPECT_TRUE(MakeDirs(JoinPath(base, kept->GetDirectory())));
    return kept;
  }
  std::string SyncIni(const CUser& account) {
    return JoinPath(JoinPath(base, account.GetDirectory()), "sync.ini");
  }
  // Keeps the combo's own order, so comparing the result checks the order of entries as well as
  // their texts.
  static std::vector<std::string> Items(QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
    return items;
  }
  // Picks the entry after the current one, as the arrow key does.
  static void Next(QComboBox& combo) {
    // A real key press goes through the widget's own handling, and the loop then runs so that what
    // follows from the change is done before the caller looks. On the last entry the key changes
    // nothing.
    combo.setFocus();
    QTest::keyClick(&combo, Qt::Key_Down);
    MessageLoop::Current().Pump(20);
  }

  // Declared first and so destroyed last: host, which points to users, goes before users, and both
  // go before the temporary home.
  testsupport::TempHome home;
  std::string base;
  std::string port;
  CUserMgr users;
  SetupHost host;
};

TEST_F(QtSetupPagesTest, ModemPageShowsItsListsAndATypedSetupStringMakesTheModemCustom) {
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    // Message boxes are answered before the acted check, so one that appears after the sheet has
    // been worked still gets its answer instead of waiting.
    if (qt_test::AnsweredABox(d, w)) return;
    if (acted) return;
    // Set before the first click, because clicking and pumping can make a dialog wait again and
    // re-enter this hook.
    acted = true;
    Click(w, IDC_SHEET_TAB_MODEM);
    MessageLoop::Current().Pump(20);
    auto* ports = WidgetOf<QComboBox>(w, IDC_PORT_LIST);
    auto* speeds = WidgetOf<QComboBox>(w, IDC_SPEED_LIST);
    auto* modems = WidgetOf<QComboBox>(w, IDC_MODEM_LIST);
    auto* setupString = WidgetOf<QLineEdit>(w, IDC_SETUP_STRING);
    ASSERT_TRUE(ports && speeds && modems && setupString);
    for (QWidget* shown : {static_cast<QWidget*>(ports), static_cast<QWidget*>(modems),
                           static_cast<QWidget*>(setupString)})
      EXPECT_FALSE(shown->isHidden());
    // Controls of other pages are found in the same window, so a page change shows up as hidden
    // widgets and not as missing ones.
    EXPECT_TRUE(WidgetOf(w, IDC_ACTIVITY_GROUP)->isHidden());
    EXPECT_TRUE(WidgetOf(w, IDC_PRIMARY_PC_USERS)->isHidden());
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_SHEET_TAB_MODEM)), "Modem");
    EXPECT_EQ(ports->currentText().toStdString(), port);
    EXPECT_EQ(Items(*speeds), ModemSpeeds());
    // Relies on "Custom" being the last of ModemTypes().
    std::vector<std::string> noCustom = ModemTypes();
    noCustom.pop_back();
    EXPECT_EQ(Items(*modems), noCustom) << "no custom string stored: no \"Custom\" entry";
    EXPECT_EQ(modems->currentIndex(), 0);
    EXPECT_EQ(setupString->text(), "AT&F&B1&H1&R2S0=1M1L0");
    qt_test::Screenshot(w, "setup-modem");

    // Another speed, then a string of the user's own.
    Next(*speeds);
    // The key went to the Qt widget while the selection is read from the dialog, so this shows
    // that the change crossed over. One step leads from entry 0 to entry 1, stored below as 57600.
    EXPECT_EQ(d.Selection(IDC_SPEED_LIST), 1);
    setupString->setFocus();
    // With the old text selected, the typed keys replace it; otherwise "ATZ" would be added to the
    // string already there.
    setupString->selectAll();
    QTest::keyClicks(setupString, "ATZ");
    MessageLoop::Current().Pump(20);
    // Typing alone adds and picks the "Custom" entry, and picking it must not overwrite the text
    // just typed.
    EXPECT_EQ(modems->currentText(), "Custom");
    EXPECT_EQ(setupString->text(), "ATZ");
    qt_test::Screenshot(w, "setup-modem-custom");
    Click(w, IDOK);
  });
  RunSetupSheet(host);
  // The hook holds references to this test's locals, so it is removed before they go out of scope.
  frontEnd->SetAnswerHook(nullptr);
  // Without this, a hook that never ran would let its checks pass unnoticed.
  EXPECT_TRUE(acted);
  EXPECT_EQ(Number("ModemType"), 7u);
  EXPECT_EQ(Stored("ModemInitString"), "ATZ");
  EXPECT_EQ(Number("ModemBaudRate"), 57600u);
}

TEST_F(QtSetupPagesTest, ModemPageCancelWritesNothing) {
  bool acted = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    if (qt_test::AnsweredABox(d, w)) return;
    if (acted) return;
    acted = true;
    Click(w, IDC_SHEET_TAB_MODEM);
    MessageLoop::Current().Pump(20);
    // Moves off entry 0 first, so that Escape has a real change to discard.
    Next(*WidgetOf<QComboBox>(w, IDC_MODEM_LIST));
    EXPECT_EQ(d.Selection(IDC_MODEM_LIST), 1);
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  RunSetupSheet(host);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  EXPECT_EQ(Number("ModemType"), std::nullopt);
}

TEST_F(QtSetupPagesTest, NetworkPageTurnsUsersBoxesOverAndItsTcpIpSettingsWriteTheChosenAddress) {
  CUser* ann = AddWithFolder("Ann", 300);
  CUser* bob = AddWithFolder("Bob", 301);
  // Bob starts with a stored 1 and Ann with no entry, which gives the list one ticked and one
  // empty box.
  ASSERT_TRUE(WriteProfileString(SyncIni(*bob), "Tandry Manager", "PrimaryPC", "1"));
  host.localAddresses = [](std::string& name) {
    name = "desk.example";
    return std::optional(std::vector<std::string>{"192.168.1.4", "10.0.0.12"});
  };
  bool sheetActed = false, tcpipActed = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    // Tested before the sheet's own flag: this dialog opens from a click made inside the sheet's
    // hook call, when sheetActed is already true, and would otherwise be left waiting.
    if (d.templateId() == IDD_TCPIP_SETTINGS) {
      if (tcpipActed) return;
      tcpipActed = true;
      EXPECT_EQ(w.windowTitle(), "TCP/IP Settings");
      const std::vector<std::pair<int, std::string>> texts = {
          {IDC_TCPIP_HOST_NAME, "desk.example"},
          {IDOK, "OK"},
          {IDCANCEL, "Cancel"},
      };
      for (const auto& [id, text] : texts) EXPECT_EQ(TextOf(WidgetOf(w, id)).toStdString(), text);
      auto* addresses = WidgetOf<QComboBox>(w, IDC_TCPIP_ADDRESS);
      ASSERT_NE(addresses, nullptr);
      EXPECT_FALSE(addresses->isHidden()) << "two addresses: a choice";
      EXPECT_TRUE(addresses->isEnabled());
      EXPECT_TRUE(WidgetOf(w, IDC_TCPIP_SHOWN_ADDRESS)->isHidden());
      EXPECT_EQ(Items(*addresses), (std::vector<std::string>{"10.0.0.12", "192.168.1.4"}));
      EXPECT_EQ(addresses->currentIndex(), 0);
      qt_test::Screenshot(w, "tcpip-settings");
      Next(*addresses);
      auto* mask = WidgetOf<QLineEdit>(w, IDC_TCPIP_MASK);
      ASSERT_NE(mask, nullptr);
      QTest::keyClicks(mask, "255.255.0.0");
      QTest::keyClick(&w, Qt::Key_Return);
      return;
    }
    if (qt_test::AnsweredABox(d, w)) return;
    if (sheetActed) return;
    sheetActed = true;
    Click(w, IDC_SHEET_TAB_NETWORK);
    MessageLoop::Current().Pump(20);
    auto* list = WidgetOf<QListWidget>(w, IDC_PRIMARY_PC_USERS);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isHidden());
    EXPECT_TRUE(WidgetOf(w, IDC_PORT_LIST)->isHidden());
    EXPECT_EQ(TextOf(WidgetOf(w, IDC_TCPIP_BUTTON)), "&TCP/IP Settings...");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "[ ] Ann");
    EXPECT_EQ(list->item(1)->text(), "[x] Bob");
    qt_test::Screenshot(w, "setup-network");

    // Each click on an entry turns its box over, also on the entry clicked last.
    const auto clickOn = [&](int row) {
      // A list takes mouse events on its viewport, and visualItemRect answers in the viewport's
      // coordinates.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(row)).center());
      MessageLoop::Current().Pump(20);
    };
    clickOn(0);
    EXPECT_EQ(list->item(0)->text(), "[x] Ann");
    EXPECT_EQ(list->item(1)->text(), "[x] Bob");
    // Three clicks on one row go from ticked to empty, ticked and empty again, so Bob ends at 0.
    // The row stays current throughout, so the turning over cannot depend on the current row
    // changing.
    for (const char* bob : {"[ ] Bob", "[x] Bob", "[ ] Bob"}) {
      clickOn(1);
      EXPECT_EQ(list->item(1)->text(), bob);
    }
    EXPECT_EQ(list->item(0)->text(), "[x] Ann");

    Click(w, IDC_TCPIP_BUTTON);
    MessageLoop::Current().Pump(20);
    // The TCP/IP dialog has been opened, worked and closed by a nested hook call before the
    // sheet's OK is clicked.
    EXPECT_TRUE(tcpipActed);
    Click(w, IDOK);
  });
  RunSetupSheet(host);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(sheetActed);
  // The default of 2 tells a missing entry apart from a written 0 or 1.
  EXPECT_EQ(GetProfileInt(SyncIni(*ann), "Tandry Manager", "PrimaryPC", 2), 1);
  EXPECT_EQ(GetProfileInt(SyncIni(*bob), "Tandry Manager", "PrimaryPC", 2), 0);
  EXPECT_EQ(Stored("IPAddress"), "192.168.1.4");
  EXPECT_EQ(Stored("SubnetMask"), "255.255.0.0");
}

TEST_F(QtSetupPagesTest, TcpIpSettingsWithOneAddressShowItAndCancelWritesNothing) {
  host.localAddresses = [](std::string& name) {
    name = "desk.example";
    return std::optional(std::vector<std::string>{"127.0.0.1", "10.1.2.3"});
  };
  bool acted = false, tcpipShown = false;
  frontEnd->SetAnswerHook([&](Dialog& d, DialogWindow& w) {
    if (d.templateId() == IDD_TCPIP_SETTINGS) {
      tcpipShown = true;
      EXPECT_TRUE(WidgetOf(w, IDC_TCPIP_ADDRESS)->isHidden());
      EXPECT_EQ(TextOf(WidgetOf(w, IDC_TCPIP_SHOWN_ADDRESS)), "10.1.2.3");
      EXPECT_TRUE(WidgetOf(w, IDC_TCPIP_SHOWN_ADDRESS)->isEnabled());
      qt_test::Screenshot(w, "tcpip-settings-one");
      // A mask is typed so that Cancel has something to throw away.
      QTest::keyClicks(WidgetOf<QLineEdit>(w, IDC_TCPIP_MASK), "255.0.0.0");
      Click(w, IDCANCEL);
      return;
    }
    if (d.kind() == DialogKind::kMessageBox || acted) return;
    acted = true;
    Click(w, IDC_SHEET_TAB_NETWORK);
    MessageLoop::Current().Pump(20);
    Click(w, IDC_TCPIP_BUTTON);
    MessageLoop::Current().Pump(20);
    Click(w, IDCANCEL);
  });
  RunSetupSheet(host);
  frontEnd->SetAnswerHook(nullptr);
  EXPECT_TRUE(acted);
  EXPECT_TRUE(tcpipShown);
  EXPECT_EQ(Stored("IPAddress"), std::nullopt);
  EXPECT_EQ(Stored("SubnetMask"), std::nullopt);
}

}  // namespace
