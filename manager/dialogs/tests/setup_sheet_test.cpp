/*
 * Drives the setup sheet against the settings store, the port registry and sync.ini files, partly
 * through the sheet and page models and partly through a scripted window. A test puts values in
 * place, opens a sheet on the shared host, changes pages, ends with OK or Cancel and reads the
 * stores back. The fixture's host callbacks do no work but record into calls and modal, so that
 * their order and balance can be compared. Stored values and port files have to exist before the
 * sheet or page that reads them is opened.
 */
#include "manager/dialogs/setup_sheet.h"

#include "manager/dialogs/setup_pages.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/dialogs/tests/dialogs_test_util.h"
#include "manager/startup/manager_settings.h"
#include "platform/profile/profile_file.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"

namespace {

using namespace platform::ui;
using namespace dialogs_test;
using setup::CSetupSheet;

class SetupSheetTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    dev = platform::JoinPath(home.path(), "dev");
    ASSERT_TRUE(platform::MakeDirs(dev));
    host.devRoot = dev;
    host.users = &users;
    host.networkCapable = true;
    // Each callback that returns a result reports success, so a failure seen in a test does not
    // come from the host.
    host.closeTransports = [this] {
      calls.push_back("close");
      return true;
    };
    host.loadConnectionSettings = [this](bool showErrors) {
      calls.push_back(showErrors ? "reload with errors" : "reload");
      return true;
    };
    host.setActivity = [this](int32_t v) {
      calls.push_back("activity " + std::to_string(v));
      return true;
    };
    // The counter goes up on entry and down on exit: 1 means that the sheet holds the modal state,
    // 0 that each entry has been matched.
    host.enterModal = [this] { ++modal; };
    host.leaveModal = [this] { --modal; };
  }
  std::string Port(const std::string& name) {
    const std::string path = platform::JoinPath(dev, name);
    std::ofstream(path) << "";
    return path;
  }
  platform::SettingsStore& Store() { return platform::SettingsStore::ForCurrentUser(); }
  std::optional<uint32_t> Number(const char* name) {
    // Reloading first keeps the check from resting on values loaded before the sheet ran. An empty
    // optional then means that nothing is stored under the name.
    Store().Reload();
    return Store().GetNumber(startup::ManagerKey(), name);
  }
  std::optional<std::string> TextValue(const char* name) {
    Store().Reload();
    return Store().GetText(startup::ManagerKey(), name);
  }
  std::string StoredPort(int32_t kind) {
    char buffer[512] = {};
    // GetPortName takes the buffer's size through the pointer, so it is set before the call. A
    // result other than CONDREG_OK, as when no port is stored, reads as "(none)".
    int32_t size = sizeof buffer;
    return GetPortName(kind, buffer, &size) == CONDREG_OK ? buffer : "(none)";
  }
  std::string SyncIni(const CUser& account) {
    return platform::JoinPath(platform::JoinPath(base, account.GetDirectory()), "sync.ini");
  }
  CUser* AddWithFolder(const std::string& name, uint32_t id) {
    CUser* account = Add(name, id);
    // EXPECT is used because ASSERT returns without a value, which a function returning a pointer
    // cannot do. The folder gives sync.ini a place to be written.
    EXPECT_TRUE(platform::MakeDirs(platform::JoinPath(base, account->GetDirectory())));
    return account;
  }

  std::string dev;
  setup::SetupHost host;
  std::vector<std::string> calls;
  int modal = 0;
};

TEST_F(SetupSheetTest, OkWithoutChangesWritesOnlyTheMissingSetupString) {
  const std::string port = Port("ttyUSB0");
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, port.c_str()), CONDREG_OK);
  Store().SetNumber(startup::ManagerKey(), "DirectBaudRate", 57600);
  {
    CSetupSheet sheet(host);
    EXPECT_EQ(modal, 1);
    EXPECT_TRUE(sheet.Ok());
  }
  EXPECT_EQ(modal, 0);
  // No string was stored, so the one belonging to modem type 0 is written. The modem type and the
  // activity are absent too, but OK does not fill those in.
  EXPECT_EQ(TextValue("ModemInitString"), "AT&F&B1&H1&R2S0=1M1L0");
  EXPECT_EQ(Number("ModemType"), std::nullopt);
  EXPECT_EQ(Number("Activity"), std::nullopt);
  EXPECT_EQ(StoredPort(CONDREG_PORT_MODEM), "(none)");
  // One written value is enough for a reload. No "close" comes before it, because no port page was
  // shown.
  EXPECT_EQ(calls, std::vector<std::string>{"reload with errors"});

  // Now stored: a second OK writes nothing and reloads nothing.
  calls.clear();
  CSetupSheet again(host);
  EXPECT_TRUE(again.Ok());
  EXPECT_TRUE(calls.empty());
}

TEST_F(SetupSheetTest, ShowingAPortPageClosesTheTransportsAndReloadsEvenOnCancel) {
  Port("ttyS0");
  // With a setup string already stored there is no missing value to write, so the reload checked
  // below can come only from the transports having been closed.
  Store().SetText(startup::ManagerKey(), "ModemInitString", "ATZ");
  CSetupSheet sheet(host);
  setup::LocalPage& local = sheet.ShowLocal();
  sheet.ShowLocal();  // shown once: probed once
  EXPECT_EQ(calls, std::vector<std::string>{"close"});
  // The stored port "COM1" (none stored) is not on this PC.
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(Box().text,
            "Could not open port COM1. Please verify that COM1 is available and make any changes "
            "in the Tandry Manager Setup.");
  // The selection falls back to the first port found, ttyS0. Cancel must not store that choice,
  // which the "(none)" check below confirms.
  EXPECT_EQ(local.ports().selection, 0);
  sheet.Cancel();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "reload with errors"}));
  EXPECT_EQ(StoredPort(CONDREG_PORT_DIRECT), "(none)");
  EXPECT_EQ(modal, 0);
}

TEST_F(SetupSheetTest, ChangedValuesRoundTripThroughTheStores) {
  // The probe lists these as ttyS0, ttyUSB0, ttyACM0, so cradle, usb and acm have the indexes 0, 1
  // and 2 used below.
  const std::string cradle = Port("ttyS0"), usb = Port("ttyUSB0"), acm = Port("ttyACM0");
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, cradle.c_str()), CONDREG_OK);
  ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, usb.c_str()), CONDREG_OK);
  const std::string key = startup::ManagerKey();
  Store().SetNumber(key, "DirectBaudRate", 115200);
  Store().SetNumber(key, "ModemBaudRate", 115200);  // not a modem speed
  Store().SetNumber(key, "Activity", 2);
  {
    CSetupSheet sheet(host);
    setup::LocalPage& local = sheet.ShowLocal();
    EXPECT_EQ(local.speedSelection(), 1);  // "115200"
    EXPECT_EQ(local.ports().ports, (std::vector<std::string>{cradle, usb, acm}));
    EXPECT_EQ(local.ports().selection, 0);
    local.SelectPort(2);
    local.SelectSpeed(5);  // 9600
    setup::ModemPage& modem = sheet.ShowModem();
    // The stored 115200 is not among the modem page's speeds, so item 0 is selected instead, and
    // OK then writes 0 over the stored number.
    EXPECT_EQ(modem.speedSelection(), 0);  // as fast as possible
    EXPECT_EQ(modem.ports().selection, 1);
    modem.SelectModem(2);
    // The stored activity is 2, so 0 is a change and reaches setActivity.
    sheet.SetActivity(0);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_TRUE(sheet.Ok());
  }
  EXPECT_EQ(StoredPort(CONDREG_PORT_DIRECT), acm);
  EXPECT_EQ(StoredPort(CONDREG_PORT_MODEM), usb);
  EXPECT_EQ(Number("DirectBaudRate"), 9600u);
  EXPECT_EQ(Number("ModemBaudRate"), 0u);
  EXPECT_EQ(Number("ModemType"), 2u);
  EXPECT_EQ(TextValue("ModemInitString"), "AT&FM1L0&K3+H0S0=1");
  // Each port page closes the transports when it is first shown, hence two closes. A single reload
  // serves both pages and comes after the activity has been set.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"close", "close", "activity 0", "reload with errors"}));

  // What the next sheet reads is what this one wrote.
  const setup::SetupValues read = setup::ReadSetupValues();
  EXPECT_EQ(read.directPort, acm);
  EXPECT_EQ(read.directBaud, 9600);
  EXPECT_EQ(read.modemType, 2);
}

TEST_F(SetupSheetTest, TheModemSetupStringFollowsTheTypeAndKeepsWhatWasTyped) {
  Port("ttyS0");
  CSetupSheet sheet(host);
  setup::ModemPage& modem = sheet.ShowModem();
  // The seven entries are types 0 to 6, so "Custom" takes index 7 once it is added.
  EXPECT_EQ(modem.modemList().size(), 7u);  // no custom string yet: no "Custom"
  EXPECT_EQ(modem.setupString(), "AT&F&B1&H1&R2S0=1M1L0");
  modem.SelectModem(2);
  EXPECT_EQ(modem.setupString(), "AT&FM1L0&K3+H0S0=1");
  modem.SelectModem(4);
  EXPECT_EQ(modem.setupString(), "ATS0=1M1L0");
  // Focus alone switches to type 7 and adds "Custom", before a character is typed.
  modem.FocusSetupString();
  EXPECT_EQ(modem.type(), 7);
  EXPECT_EQ(modem.modemList().back(), "Custom");
  modem.TypeSetupString("ATDT0");
  // Leaving type 7 shows the string of type 0, while the typed ATDT0 is held apart and comes back
  // when 7 is selected again. Without that, trying out another modem would lose the user's text.
  modem.SelectModem(0);
  EXPECT_EQ(modem.setupString(), "AT&F&B1&H1&R2S0=1M1L0");
  modem.SelectModem(7);
  EXPECT_EQ(modem.setupString(), "ATDT0");
  EXPECT_TRUE(sheet.Ok());
  EXPECT_EQ(Number("ModemType"), 7u);
  EXPECT_EQ(TextValue("ModemInitString"), "ATDT0");
}

TEST(SetupTables, SpeedsAndSetupStrings) {
  EXPECT_EQ(setup::SpeedOfItem("As Fast As Possible"), 0);
  EXPECT_EQ(setup::SpeedOfItem("115200"), 115200);
  // Blank, dot and comma are passed over and the digits joined: 1, 1, 5 and 2 give 1152. "As Fast
  // As Possible" has no digits and gives 0.
  EXPECT_EQ(setup::SpeedOfItem("1 1.5,2"), 1152);
  EXPECT_EQ(setup::ModemSetupString(1, "x"), "AT&F&B1&H1&R2S0=1M1L0");
  EXPECT_EQ(setup::ModemSetupString(3, "x"), "ATS0=1M1L0");
  // Type 6 shares its string with type 3, and so do numbers outside the list such as -1 and 9, so
  // an odd stored type still yields a usable string. Type 7 hands back the second argument.
  EXPECT_EQ(setup::ModemSetupString(6, "x"), "ATS0=1M1L0");
  EXPECT_EQ(setup::ModemSetupString(-1, "x"), "ATS0=1M1L0");
  EXPECT_EQ(setup::ModemSetupString(9, "x"), "ATS0=1M1L0");
  EXPECT_EQ(setup::ModemSetupString(7, "x"), "x");
}

TEST_F(SetupSheetTest, NetworkPageWritesOnlyTheChangedPrimaryPcValues) {
  CUser* unset = AddWithFolder("Ann", 300);
  CUser* primary = AddWithFolder("Bob", 301);
  CUser* other = AddWithFolder("Cid", 302);
  CUser* odd = AddWithFolder("Dee", 303);
  // Id 5 makes this a profile, not a user, so it must not be among the four entries.
  Add("Profile", 5);
  ASSERT_TRUE(platform::WriteProfileString(SyncIni(*primary), "Tandry Manager", "PrimaryPC", "1"));
  ASSERT_TRUE(platform::WriteProfileString(SyncIni(*other), "Tandry Manager", "PrimaryPC", "0"));
  // Ann has no key, Bob has 1, Cid has 0 and Dee has 7, which is read as 2. The file's own 7 must
  // survive that reading.
  ASSERT_TRUE(platform::WriteProfileString(SyncIni(*odd), "Tandry Manager", "PrimaryPC", "7"));

  CSetupSheet sheet(host);
  setup::NetworkPage* page = sheet.ShowNetwork();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->entries().size(), 4u);  // users only, sorted
  EXPECT_EQ(page->entries()[0].name, "Ann");
  EXPECT_FALSE(page->entries()[0].checked);
  EXPECT_TRUE(page->entries()[1].checked);
  EXPECT_EQ(page->entries()[3].stored, 2);  // out of range counts as unknown
  page->SetChecked("Bob", false);
  page->SetChecked("Cid", true);
  EXPECT_TRUE(sheet.Ok());

  const auto value = [&](const CUser& u) {
    // The default "(none)" tells a key that was never written from one written as 0. Ann must
    // still have no key and Dee must keep the 7: OK does not tidy up values the user left alone.
    return platform::GetProfileString(SyncIni(u), "Tandry Manager", "PrimaryPC", "(none)");
  };
  EXPECT_EQ(value(*unset), "(none)");
  EXPECT_EQ(value(*primary), "0");
  EXPECT_EQ(value(*other), "1");
  EXPECT_EQ(value(*odd), "7");
}

TEST_F(SetupSheetTest, NoNetworkPageOnAPcThatIsNotNetworkCapable) {
  host.networkCapable = false;
  CSetupSheet sheet(host);
  // The answer is null here, so a caller has to test the pointer before using the page.
  EXPECT_EQ(sheet.ShowNetwork(), nullptr);
}

// A sync.ini that cannot be written is said, and the sheet stays open so
// that the user can put it right or cancel.
TEST_F(SetupSheetTest, AFailedSyncIniWriteIsSaidAndKeepsTheSheetOpen) {
  CUser* account = AddWithFolder("Ann", 300);
  ASSERT_TRUE(platform::MakeDirs(SyncIni(*account)));  // a folder where the file should be
  CSetupSheet sheet(host);
  sheet.ShowNetwork()->SetChecked("Ann", true);
  EXPECT_FALSE(sheet.Ok());
  EXPECT_TRUE(sheet.open());
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_NE(Box().text.find(SyncIni(*account)), std::string::npos) << Box().text;
  EXPECT_EQ(modal, 1);
  // The failed write ends OK before the reload, and the modal state is kept because the sheet is
  // still in use.
  EXPECT_TRUE(calls.empty());

  ASSERT_EQ(rmdir(SyncIni(*account).c_str()), 0);
  // The sheet kept the pending check mark, so a second OK retries the same write without the user
  // setting it again.
  EXPECT_TRUE(sheet.Ok());
  EXPECT_FALSE(sheet.open());
  // The default 2 differs from the expected 1, so a missing key cannot pass for a written one.
  EXPECT_EQ(platform::GetProfileInt(SyncIni(*account), "Tandry Manager", "PrimaryPC", 2), 1);
  EXPECT_EQ(modal, 0);
}

TEST(PreselectAddress, MatchesTheWholeStoredAddress) {
  struct Case {
    const char* what;
    std::vector<std::string> addresses;
    std::string stored;
    int selected;
  };
  const std::vector<Case> cases = {
      {"present", {"10.0.0.1", "10.0.0.12", "192.168.1.4"}, "10.0.0.12", 1},
      {"a prefix of another", {"10.0.0.0", "10.0.0.12"}, "10.0.0.1", 0},
      {"a prefix of the one kept", {"10.0.0.0", "10.0.0.1", "10.0.0.12"}, "10.0.0.1", 1},
      {"none stored", {"10.0.0.5", "10.0.0.7"}, "", 0},
      {"no addresses", {}, "10.0.0.1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(setup::PreselectAddress(c.addresses, c.stored), c.selected);
  }
}

TEST_F(SetupSheetTest, TcpIpSettingsOfferThePcsAddressesAndWriteAtOnce) {
  std::vector<std::string> pcAddresses{"192.168.1.4", "127.0.0.1", "10.0.0.12", "10.0.0.0"};
  // The list is captured by reference, so assigning to pcAddresses later changes what the next
  // dialog is offered without setting the callback again.
  host.localAddresses = [&](std::string& name) {
    name = "desk.example";
    return std::optional(pcAddresses);
  };
  Store().SetText(startup::ManagerKey(), "IPAddress", "10.0.0.1");
  setup::TcpIpSettings dialog;
  ASSERT_TRUE(dialog.Open(host));
  EXPECT_EQ(dialog.hostName(), "desk.example");
  EXPECT_EQ(dialog.addresses(), (std::vector<std::string>{"10.0.0.0", "10.0.0.12", "192.168.1.4"}));
  EXPECT_TRUE(dialog.comboShown());
  EXPECT_EQ(dialog.selection(), 0);
  // Three addresses have the indexes 0 to 2, so 3 is refused.
  EXPECT_FALSE(dialog.Choose(3));
  ASSERT_TRUE(dialog.Choose(2));
  EXPECT_TRUE(dialog.Ok());
  EXPECT_EQ(TextValue("IPAddress"), "192.168.1.4");
  EXPECT_EQ(TextValue("SubnetMask"), "");  // written even when empty

  pcAddresses = {"127.0.0.1", "10.1.2.3"};
  setup::TcpIpSettings one;
  ASSERT_TRUE(one.Open(host));
  // Without the loopback address only one is left, so there is nothing to choose: the combo stays
  // hidden and OK writes the address shown.
  EXPECT_FALSE(one.comboShown());
  EXPECT_EQ(one.shownAddress(), "10.1.2.3");
  one.SetSubnetMask("255.0.0.0");
  EXPECT_TRUE(one.Ok());
  EXPECT_EQ(TextValue("IPAddress"), "10.1.2.3");
  EXPECT_EQ(TextValue("SubnetMask"), "255.0.0.0");

  // An empty optional means that no address list could be had at all. Open then shows a box and
  // returns false.
  host.localAddresses = [](std::string&) { return std::optional<std::vector<std::string>>(); };
  setup::TcpIpSettings none;
  EXPECT_FALSE(none.Open(host));
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(Box().text, "Windows Sockets not available.");
}

TEST_F(SetupSheetTest, RunSetupSheetAnswersOkFromTheFrontEnd) {
  // With no answer queued the test's front end ends the sheet with OK. The setup string found in
  // the store afterwards is the sign of it.
  setup::RunSetupSheet(host);
  ASSERT_GE(user.record().size(), 1u);
  EXPECT_EQ(user.record()[0].caption, "Setup");
  EXPECT_EQ(modal, 0);
  EXPECT_EQ(TextValue("ModemInitString"), "AT&F&B1&H1&R2S0=1M1L0");

  calls.clear();
  user.Then(Answer::Press(IDCANCEL));
  setup::RunSetupSheet(host, {});
  // The string is stored by now and no port page was opened, so Cancel has no reason to reload.
  EXPECT_TRUE(calls.empty());
}

TEST_F(SetupSheetTest, ThePortPagesListsAndSetupStringHaveTheirOwnFont) {
  setup::RunSetupSheet(host);
  ASSERT_GE(user.record().size(), 1u);
  const platform::ui::FontSpec sans{.face = "MS Sans Serif",
                                    .height = -12,
                                    .weight = 400,
                                    .charSet = 0,
                                    .outPrecision = 4,
                                    .clipPrecision = 0x20,
                                    .quality = 0,
                                    .pitchAndFamily = 0x20};
  const std::vector<int> own = {setup::IDC_PORT_LIST, setup::IDC_SPEED_LIST, setup::IDC_MODEM_LIST,
                                setup::IDC_SETUP_STRING};
  // Every recorded control is compared, so a font given to one outside the four fails as well. An
  // empty optional stands for no font of its own.
  for (const platform::ui::Control& c : user.record()[0].controls) {
    const bool ownFont = std::find(own.begin(), own.end(), c.id) != own.end();
    EXPECT_EQ(c.font, ownFont ? std::optional(sans) : std::nullopt) << c.id;
  }
}

// The sheet's window: each page's controls, and what the user does on them
// reaching the page's model, through answers a script can give.
TEST_F(SetupSheetTest, TheSheetWindowPassesEachPagesAnswersToItsModel) {
  const std::string cradle = Port("ttyS0"), usb = Port("ttyUSB0");
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, cradle.c_str()), CONDREG_OK);
  // Both stored ports exist, so opening a port page brings up no warning box that would need an
  // answer in the scripts.
  ASSERT_EQ(SetPortName(CONDREG_PORT_MODEM, cradle.c_str()), CONDREG_OK);
  std::string startupCradle;
  host.setStartupCradlePort = [&](const std::string& port) { startupCradle = port; };
  using namespace setup;
  // The cases share the stores and depend on their order. The first stores the missing setup
  // string, so later reloads have other causes. The cancelled case needs DirectBaudRate still
  // unset and so comes before the case that writes it.
  const struct Case {
    const char* what;
    std::vector<Answer> answers;
    std::vector<std::string> calls;
    std::function<void()> check;
  } cases[] = {
      {"activity",
       {Answer::Press(IDC_ACTIVITY_MANUAL), Answer::Press(IDOK)},
       {"activity 2", "reload with errors"},  // the setup string, none stored
       [&] { EXPECT_EQ(TextValue("ModemInitString"), "AT&F&B1&H1&R2S0=1M1L0"); }},
      {"cancelled after a port page",
       {Answer::Press(IDC_SHEET_TAB_LOCAL), Answer::Select(IDC_SPEED_LIST, 1),
        Answer::Press(IDCANCEL)},
       {"close", "reload with errors"},
       [&] {
         EXPECT_EQ(Number("DirectBaudRate"), std::nullopt);
         EXPECT_EQ(startupCradle, "");
       }},
      {"local port and speed",
       {Answer::Press(IDC_SHEET_TAB_LOCAL), Answer::Select(IDC_PORT_LIST, 1),
        Answer::Select(IDC_SPEED_LIST, 1), Answer::Press(IDOK)},
       {"close", "reload with errors"},
       [&] {
         EXPECT_EQ(Number("DirectBaudRate"), 115200u);
         EXPECT_EQ(StoredPort(CONDREG_PORT_DIRECT), usb);
         EXPECT_EQ(startupCradle, usb);
       }},
      {"modem type",
       {Answer::Press(IDC_SHEET_TAB_MODEM), Answer::Select(IDC_MODEM_LIST, 2), Answer::Press(IDOK)},
       {"close", "reload with errors"},
       [&] {
         EXPECT_EQ(Number("ModemType"), 2u);
         EXPECT_EQ(TextValue("ModemInitString"), "AT&FM1L0&K3+H0S0=1");
       }},
      {"typed setup string",
       {Answer::Press(IDC_SHEET_TAB_MODEM), Answer::Type(IDC_SETUP_STRING, "ATZ", IDOK)},
       {"close", "reload with errors"},
       [&] {
         EXPECT_EQ(Number("ModemType"), 7u);
         EXPECT_EQ(TextValue("ModemInitString"), "ATZ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    user.Clear();
    // The answers are queued before the sheet runs, because RunSetupSheet does not return until
    // the sheet has closed.
    for (const Answer& a : c.answers) user.Then(a);
    setup::RunSetupSheet(host);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(modal, 0);
    ASSERT_GE(user.record().size(), 1u);
    const ShownDialog& sheet = user.record()[0];
    EXPECT_EQ(sheet.caption, "Setup");
    EXPECT_FALSE(sheet.scriptMismatch);
    c.check();
  }
  // It opens on the General page.
  const ShownDialog& sheet = user.record()[0];
  // This record is the last case's, which went on to the Modem page, so its controls are those of
  // the moment the sheet opened. An id that is not found counts as hidden.
  const auto visible = [&](int id) {
    for (const auto& control : sheet.controls)
      if (control.id == id) return control.visible;
    return false;
  };
  EXPECT_TRUE(visible(IDC_ACTIVITY_ALWAYS));
  EXPECT_TRUE(visible(IDC_ACTIVITY_GROUP));
  EXPECT_FALSE(visible(IDC_PORT_LIST));
  // The activity is a group of radios in a box of its own.
  const Control& box = ControlOf(sheet, IDC_ACTIVITY_GROUP);
  EXPECT_EQ(box.kind, ControlKind::kGroupBox);
  EXPECT_EQ(box.text, "Tandry Manager");
  EXPECT_EQ(box.enclosed, 3);
  int checked = 0;
  for (int id : {IDC_ACTIVITY_ALWAYS, IDC_ACTIVITY_ORGANISER, IDC_ACTIVITY_MANUAL}) {
    EXPECT_EQ(ControlOf(sheet, id).kind, ControlKind::kRadio) << id;
    checked += ControlOf(sheet, id).checked;
  }
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(visible(IDC_SHEET_TAB_NETWORK));
}

TEST_F(SetupSheetTest, TheNetworkPageWindowChecksUsersAndOpensTheTcpIpSettings) {
  CUser* ann = AddWithFolder("Ann", 300);
  AddWithFolder("Bob", 301);
  host.localAddresses = [](std::string& name) {
    name = "desk.example";
    return std::optional(std::vector<std::string>{"10.1.2.3"});
  };
  using namespace setup;
  // The queue crosses two windows: the mask is typed and accepted in the TCP/IP dialog, and the
  // last OK closes the sheet. Selecting row 0 puts the check mark on Ann, who had no stored value.
  user.Then(Answer::Press(IDC_SHEET_TAB_NETWORK))
      .Then(Answer::Select(IDC_PRIMARY_PC_USERS, 0))
      .Then(Answer::Press(IDC_TCPIP_BUTTON))
      .Then(Answer::Type(IDC_TCPIP_MASK, "255.255.0.0", IDOK))
      .Then(Answer::Press(IDOK));
  setup::RunSetupSheet(host);
  EXPECT_EQ(platform::GetProfileInt(SyncIni(*ann), "Tandry Manager", "PrimaryPC", 2), 1);
  EXPECT_EQ(TextValue("IPAddress"), "10.1.2.3");
  EXPECT_EQ(TextValue("SubnetMask"), "255.255.0.0");
  ASSERT_EQ(user.record().size(), 2u);
  const ShownDialog& tcpip = user.record()[1];
  EXPECT_EQ(tcpip.templateId, IDD_TCPIP_SETTINGS);
  EXPECT_EQ(tcpip.caption, "TCP/IP Settings");
  const auto text = [&](int id) {
    for (const auto& control : tcpip.controls)
      if (control.id == id) return control.text;
    return std::string("(none)");
  };
  EXPECT_EQ(text(IDC_TCPIP_HOST_NAME), "desk.example");
  EXPECT_EQ(text(IDC_TCPIP_SHOWN_ADDRESS), "10.1.2.3");
  EXPECT_FALSE(user.record()[0].scriptMismatch);
}

TEST_F(SetupSheetTest, ADeviceThatComesOrGoesWhileTheSheetIsOpenRefreshesTheShownPortList) {
  const std::string onBoard = Port("ttyS0"), usb = Port("ttyUSB0");
  ASSERT_EQ(SetPortName(CONDREG_PORT_DIRECT, usb.c_str()), CONDREG_OK);
  std::function<void()> listener;
  int listening = 0;
  host.listenForDevices = [&](std::function<void()> changed) {
    // A callable counts one up and an empty function one down, so 0 at the end shows that the
    // sheet has unregistered. The test comes before the move, since a moved-from function may be
    // left in any valid state.
    listening += changed ? 1 : -1;
    listener = std::move(changed);
  };
  const auto ports = [](Dialog& d) {
    const platform::ui::Control* list = d.FindControl(setup::IDC_PORT_LIST);
    return list ? list->items : std::vector<std::string>{};
  };
  std::vector<std::string> afterArrival, afterRemoval;
  std::string chosenAfterArrival;
  user.Then(Answer::Press(setup::IDC_SHEET_TAB_LOCAL))
      .Do([&](Dialog& d) {
        // The listener is called while the sheet is open. Each port file is made or removed before
        // the call, because the refresh shows the folder as it is at that moment.
        ASSERT_TRUE(listener);
        Port("ttyACM0");
        listener();
        afterArrival = ports(d);
        chosenAfterArrival =
            afterArrival.at(static_cast<size_t>(d.Selection(setup::IDC_PORT_LIST)));
        ASSERT_EQ(unlink(usb.c_str()), 0);
        listener();
        afterRemoval = ports(d);
      })
      .Then(Answer::Press(IDOK))  // the box: the chosen port went
      .Then(Answer::Press(IDOK));
  setup::RunSetupSheet(host);
  const std::string acm = platform::JoinPath(dev, "ttyACM0");
  EXPECT_EQ(afterArrival, (std::vector<std::string>{onBoard, usb, acm}));
  EXPECT_EQ(chosenAfterArrival, usb);  // the choice kept
  EXPECT_EQ(afterRemoval, (std::vector<std::string>{onBoard, acm}));
  EXPECT_EQ(StoredPort(CONDREG_PORT_DIRECT), onBoard);  // the first port instead
  EXPECT_EQ(listening, 0);
  EXPECT_FALSE(listener);
}

}  // namespace
