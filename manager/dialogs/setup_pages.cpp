/*
 * Shows the setup sheet and its TCP/IP dialog and passes the user's changes to the models behind
 * them. The sheet is one dialog that holds the controls of all its pages: ShowPage fills the
 * chosen page from the sheet model and hides the controls that belong to other pages. OnCommand
 * sends changes to the model and shows the fields again where one change can alter others. Device
 * notices arrive through the host from OnInitDialog until OnDestroy. Sheet and host are held by
 * reference and must outlive the dialogs.
 */
#include "manager/dialogs/setup_pages.h"

#include <algorithm>
#include <vector>

#include "manager/dialogs/dialog_texts.h"
#include "platform/ui/toolkit/sans_font.h"

using namespace platform::ui;

namespace setup {
namespace {

// Labels, each with an id of its own.
enum : int {
  // The names after this one count up to 12018. They must stay distinct, since ShowPage shows and
  // hides the page labels by id.
  IDC_LABEL_PORT = 12011,
  IDC_LABEL_SPEED,
  IDC_LABEL_MODEM,
  IDC_LABEL_SETUP_STRING,
  IDC_LABEL_USERS,
  IDC_LABEL_ADDRESS,
  IDC_LABEL_MASK,
  IDC_LABEL_HOST,
};

struct PageControls {
  CSetupSheetDlg::Page page;
  std::vector<int> ids;
};

// Port and speed controls are listed for both Local and Modem because the two pages share them.
// The tabs, OK and Cancel are in no list, so ShowPage never hides them.
const std::vector<PageControls>& Pages() {
  static const std::vector<PageControls> pages{
      {CSetupSheetDlg::Page::kGeneral,
       {IDC_ACTIVITY_GROUP, IDC_ACTIVITY_ALWAYS, IDC_ACTIVITY_ORGANISER, IDC_ACTIVITY_MANUAL}},
      {CSetupSheetDlg::Page::kLocal,
       {IDC_LABEL_PORT, IDC_PORT_LIST, IDC_LABEL_SPEED, IDC_SPEED_LIST}},
      {CSetupSheetDlg::Page::kModem,
       {IDC_LABEL_PORT, IDC_PORT_LIST, IDC_LABEL_SPEED, IDC_SPEED_LIST, IDC_LABEL_MODEM,
        IDC_MODEM_LIST, IDC_LABEL_SETUP_STRING, IDC_SETUP_STRING}},
      {CSetupSheetDlg::Page::kNetwork, {IDC_LABEL_USERS, IDC_PRIMARY_PC_USERS, IDC_TCPIP_BUTTON}},
  };
  return pages;
}

// The check mark is part of the item's text, so a changed state shows once the list has been
// filled again.
std::string CheckItem(const NetworkPage::Entry& entry) {
  return (entry.checked ? "[x] " : "[ ] ") + entry.name;
}

}  // namespace

// Makes both forms of the address, a combo and a plain text. They start disabled and the combo
// hidden, until OnInitDialog has read the model and knows which one to use.
CTcpIpSettingsDlg::CTcpIpSettingsDlg(SetupHost& host)
    : Dialog(IDD_TCPIP_SETTINGS, "TCP/IP Settings"), host_(host) {
  AddControl(IDC_LABEL_ADDRESS, ControlKind::kStatic, "&Primary PC Address: ");
  AddControl(IDC_TCPIP_ADDRESS, ControlKind::kCombo);
  AddControl(IDC_TCPIP_SHOWN_ADDRESS, ControlKind::kStatic);
  AddControl(IDC_LABEL_MASK, ControlKind::kStatic, "&Subnet Mask(Optional): ");
  AddControl(IDC_TCPIP_MASK, ControlKind::kEdit);
  AddControl(IDC_LABEL_HOST, ControlKind::kStatic, "Primary PC Name: ");
  AddControl(IDC_TCPIP_HOST_NAME, ControlKind::kStatic);
  AddControl(IDOK, ControlKind::kButton, "OK");
  AddControl(IDCANCEL, ControlKind::kButton, "Cancel");
  ShowItem(IDC_TCPIP_ADDRESS, false);
  EnableItem(IDC_TCPIP_ADDRESS, false);
  EnableItem(IDC_TCPIP_SHOWN_ADDRESS, false);
}

CTcpIpSettingsDlg::~CTcpIpSettingsDlg() {
  Destroy();
}

void CTcpIpSettingsDlg::OnInitDialog() {
  // When the model cannot open, the dialog ends as cancelled and no field is filled from it.
  if (!model_.Open(host_)) {
    EndDialog(IDCANCEL);
    return;
  }
  SetItemText(IDC_TCPIP_HOST_NAME, model_.hostName());
  SetItemText(IDC_TCPIP_MASK, model_.subnetMask());
  if (model_.comboShown()) {
    ShowItem(IDC_TCPIP_SHOWN_ADDRESS, false);
    SetItems(IDC_TCPIP_ADDRESS, model_.addresses());
    SetSelection(IDC_TCPIP_ADDRESS, model_.selection());
    ShowItem(IDC_TCPIP_ADDRESS, true);
    EnableItem(IDC_TCPIP_ADDRESS, true);
  } else {
    SetItemText(IDC_TCPIP_SHOWN_ADDRESS, model_.shownAddress());
    EnableItem(IDC_TCPIP_SHOWN_ADDRESS, !model_.shownAddress().empty());
  }
}

void CTcpIpSettingsDlg::OnCommand(int id, int code) {
  if (id == IDC_TCPIP_ADDRESS && code == LBN_SELCHANGE) {
    model_.Choose(Selection(IDC_TCPIP_ADDRESS));
    return;
  }
  if (id == IDOK) {
    // The mask must reach the model before Ok, and both steps come before the base class handles
    // IDOK. An address choice was already passed on when it was made.
    model_.SetSubnetMask(ItemText(IDC_TCPIP_MASK));
    model_.Ok();
  }
  Dialog::OnCommand(id, code);
}

CSetupSheetDlg::CSetupSheetDlg(CSetupSheet& sheet, SetupHost& host)
    : Dialog(0, dialogs::Text(IDS_SETUP_CAPTION)), sheet_(sheet), host_(host) {
  AddControl(IDC_SHEET_TAB_GENERAL, ControlKind::kButton, "General");
  AddControl(IDC_SHEET_TAB_LOCAL, ControlKind::kButton, "Local");
  AddControl(IDC_SHEET_TAB_MODEM, ControlKind::kButton, "Modem");
  // Without network capability the Network page has no tab. Its controls are still made, and
  // ShowPage keeps them hidden.
  if (host_.networkCapable) AddControl(IDC_SHEET_TAB_NETWORK, ControlKind::kButton, "Network");
  AddControl(IDC_ACTIVITY_GROUP, ControlKind::kGroupBox, "Tandry Manager").enclosed = 3;
  AddControl(IDC_ACTIVITY_ALWAYS, ControlKind::kRadio, "&Always available (put in Startup folder)");
  AddControl(IDC_ACTIVITY_ORGANISER, ControlKind::kRadio,
             "Available only when the &Vorn Desktop is running");
  AddControl(IDC_ACTIVITY_MANUAL, ControlKind::kRadio,
             "&Manual (you start the Tandry Manager yourself)");
  AddControl(IDC_LABEL_PORT, ControlKind::kStatic, "&Serial port:");
  AddControl(IDC_PORT_LIST, ControlKind::kCombo);
  AddControl(IDC_LABEL_SPEED, ControlKind::kStatic, "S&peed:");
  AddControl(IDC_SPEED_LIST, ControlKind::kCombo);
  AddControl(IDC_LABEL_MODEM, ControlKind::kStatic, "&Modem:");
  AddControl(IDC_MODEM_LIST, ControlKind::kCombo);
  AddControl(IDC_LABEL_SETUP_STRING, ControlKind::kStatic, "S&etup string:");
  AddControl(IDC_SETUP_STRING, ControlKind::kEdit);
  AddControl(IDC_LABEL_USERS, ControlKind::kStatic,
             "&Checked users make this their Primary PC for performing a Network Tandry "
             "operation");
  AddControl(IDC_PRIMARY_PC_USERS, ControlKind::kList);
  AddControl(IDC_TCPIP_BUTTON, ControlKind::kButton, "&TCP/IP Settings...");
  AddControl(IDOK, ControlKind::kButton, "OK");
  AddControl(IDCANCEL, ControlKind::kButton, "Cancel");
}

CSetupSheetDlg::~CSetupSheetDlg() {
  Destroy();
}

void CSetupSheetDlg::OnInitDialog() {
  // The Local and Modem pages' lists and setup string.
  for (int id : {IDC_PORT_LIST, IDC_SPEED_LIST, IDC_MODEM_LIST, IDC_SETUP_STRING})
    SetItemFont(id, platform::ui::SmallSansFont());
  ShowPage(Page::kGeneral);
  // The callback holds this dialog's address, so OnDestroy has to withdraw it before the dialog
  // goes.
  if (host_.listenForDevices) host_.listenForDevices([this] { DevicesChanged(); });
}

void CSetupSheetDlg::OnDestroy() {
  if (host_.listenForDevices) host_.listenForDevices(nullptr);
}

// The sheet's ports are refreshed whichever page is open, but just an open Local or Modem page is
// redrawn. Any other page leaves the port list to the next ShowPage.
void CSetupSheetDlg::DevicesChanged() {
  sheet_.RefreshPorts();
  if (page_ == Page::kLocal) ShowPorts(sheet_.ShowLocal().ports());
  if (page_ == Page::kModem) ShowPorts(sheet_.ShowModem().ports());
}

void CSetupSheetDlg::ShowPage(Page page) {
  page_ = page;
  switch (page) {
    case Page::kGeneral:
      ShowActivity();
      break;
    case Page::kLocal: {
      LocalPage& local = sheet_.ShowLocal();
      SetItems(IDC_SPEED_LIST, LocalSpeeds());
      SetSelection(IDC_SPEED_LIST, local.speedSelection());
      ShowPorts(local.ports());
      break;
    }
    case Page::kModem:
      ShowModem(sheet_.ShowModem());
      break;
    case Page::kNetwork:
      ShowUsers();
      break;
  }
  std::vector<int> shown;
  for (const PageControls& p : Pages())
    if (p.page == page) shown = p.ids;
  // Each id is tested against the chosen page's ids and not against the list being walked. With
  // Local chosen, going by the list walked would show the port controls for Local and then hide
  // them again for Modem.
  for (const PageControls& p : Pages())
    for (int id : p.ids) ShowItem(id, std::find(shown.begin(), shown.end(), id) != shown.end());
}

void CSetupSheetDlg::ShowActivity() {
  // The three button ids must be consecutive, because the distance from the first is the activity
  // value: 0 for always, 1 for organiser, 2 for manual.
  for (int id : {IDC_ACTIVITY_ALWAYS, IDC_ACTIVITY_ORGANISER, IDC_ACTIVITY_MANUAL})
    SetCheck(id, sheet_.activity() == id - IDC_ACTIVITY_ALWAYS);
}

void CSetupSheetDlg::ShowPorts(const PortChoice& ports) {
  SetItems(IDC_PORT_LIST, ports.ports);
  SetSelection(IDC_PORT_LIST, ports.selection);
}

void CSetupSheetDlg::ShowModem(ModemPage& modem) {
  SetItems(IDC_SPEED_LIST, ModemSpeeds());
  SetSelection(IDC_SPEED_LIST, modem.speedSelection());
  ShowPorts(modem.ports());
  SetItems(IDC_MODEM_LIST, modem.modemList());
  // A type past the end of the list selects nothing: with five modems, type 4 picks the last and
  // type 5 gives -1.
  SetSelection(IDC_MODEM_LIST,
               modem.type() < static_cast<int>(modem.modemList().size()) ? modem.type() : -1);
  SetItemText(IDC_SETUP_STRING, modem.setupString());
}

void CSetupSheetDlg::ShowUsers() {
  // May be null, in which case the user list is shown empty.
  NetworkPage* network = sheet_.ShowNetwork();
  std::vector<std::string> items;
  if (network)
    for (const NetworkPage::Entry& entry : network->entries()) items.push_back(CheckItem(entry));
  SetItems(IDC_PRIMARY_PC_USERS, std::move(items));
}

void CSetupSheetDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_SHEET_TAB_GENERAL:
    case IDC_SHEET_TAB_LOCAL:
    case IDC_SHEET_TAB_MODEM:
    case IDC_SHEET_TAB_NETWORK:
      // The tab ids must run in the order of Page's values, since the offset from the General tab
      // is cast to a Page.
      ShowPage(static_cast<Page>(id - IDC_SHEET_TAB_GENERAL));
      return;
    case IDC_ACTIVITY_ALWAYS:
    case IDC_ACTIVITY_ORGANISER:
    case IDC_ACTIVITY_MANUAL:
      sheet_.SetActivity(id - IDC_ACTIVITY_ALWAYS);
      ShowActivity();
      return;
    case IDC_PORT_LIST:
    case IDC_SPEED_LIST:
      if (code != LBN_SELCHANGE) return;
      // The same two lists serve Local and Modem, so page_ decides which model gets the selection.
      if (page_ == Page::kLocal) {
        LocalPage& local = sheet_.ShowLocal();
        id == IDC_PORT_LIST ? local.SelectPort(Selection(id)) : local.SelectSpeed(Selection(id));
      } else if (page_ == Page::kModem) {
        ModemPage& modem = sheet_.ShowModem();
        id == IDC_PORT_LIST ? modem.SelectPort(Selection(id)) : modem.SelectSpeed(Selection(id));
      }
      return;
    case IDC_MODEM_LIST:
      if (code == LBN_SELCHANGE) {
        ModemPage& modem = sheet_.ShowModem();
        modem.SelectModem(Selection(id));
        // Cleared so that the next typing calls FocusSetupString again for the modem just chosen.
        setupStringFocused_ = false;
        ShowModem(modem);
      }
      return;
    case IDC_SETUP_STRING:
      if (code == EN_CHANGE) {
        ModemPage& modem = sheet_.ShowModem();
        // Typing means the edit has the focus: the modem became "Custom".
        if (!setupStringFocused_) modem.FocusSetupString();
        setupStringFocused_ = true;
        // The typed text is taken from the edit before ShowModem writes the model's setup string
        // back into it.
        modem.TypeSetupString(ItemText(IDC_SETUP_STRING));
        ShowModem(modem);
      }
      return;
    case IDC_PRIMARY_PC_USERS:
      // A click on an entry's box toggles it. No entry stays selected, so
      // that the next click on the same entry is a selection again.
      if (NetworkPage* network = sheet_.ShowNetwork(); network && code == LBN_SELCHANGE) {
        const int index = Selection(id);
        // No selection, or an index beyond the entries, must not reach the lookup below.
        if (index < 0 || index >= static_cast<int>(network->entries().size())) return;
        const NetworkPage::Entry& entry = network->entries()[static_cast<size_t>(index)];
        network->SetChecked(entry.name, !entry.checked);
        ShowUsers();
      }
      return;
    case IDC_TCPIP_BUTTON: {
      // The settings dialog passes its values to its own model on OK, so its answer is not needed
      // here.
      CTcpIpSettingsDlg settings(host_);
      settings.RunModal();
      return;
    }
    default:
      Dialog::OnCommand(id, code);
  }
}

void CSetupSheetDlg::OnOK() {
  // When the sheet model refuses, the dialog stays open.
  if (sheet_.Ok()) EndDialog(IDOK);
}

void CSetupSheetDlg::OnCancel() {
  // The model is told before the dialog ends, as with OK, but Cancel cannot be refused.
  sheet_.Cancel();
  EndDialog(IDCANCEL);
}

}  // namespace setup
