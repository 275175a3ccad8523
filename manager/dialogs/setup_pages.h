// The Setup sheet as the user sees it: one window with a tab for each page,
// OK and Cancel, and the TCP/IP settings dialog the Network page opens. The
// windows only show the sheet's models (setup_sheet.h) and pass on what the
// user does; the models keep the rules.
#pragma once

#include "manager/dialogs/setup_sheet.h"
#include "platform/ui/dialog.h"

namespace setup {

// Templates and controls.
enum : int {
  IDD_GENERAL_PAGE = 10003,
  IDD_NETWORK_PAGE = 10004,
  IDD_TCPIP_SETTINGS = 10007,
  IDD_MODEM_PAGE = 10027,
  IDD_DIRECT_PAGE = 10028,
  IDC_ACTIVITY_GROUP = 12010,  // the box around the three below
  IDC_ACTIVITY_ALWAYS = 391,
  IDC_ACTIVITY_ORGANISER = 392,
  IDC_ACTIVITY_MANUAL = 393,
  IDC_PORT_LIST = 320,
  IDC_SPEED_LIST = 321,
  IDC_MODEM_LIST = 329,
  IDC_SETUP_STRING = 330,
  IDC_PRIMARY_PC_USERS = 1031,
  IDC_TCPIP_BUTTON = 10042,
  IDC_TCPIP_ADDRESS = 10047,
  IDC_TCPIP_HOST_NAME = 10049,
  IDC_TCPIP_MASK = 10052,
  IDC_TCPIP_SHOWN_ADDRESS = 10053,
  // The sheet's tabs, one a page, in page order.
  IDC_SHEET_TAB_GENERAL = 12001,
  IDC_SHEET_TAB_LOCAL = 12002,
  IDC_SHEET_TAB_MODEM = 12003,
  IDC_SHEET_TAB_NETWORK = 12004,
};

// The TCP/IP settings dialog over its model. Its writes happen on its OK,
// whatever the sheet does afterwards.
class CTcpIpSettingsDlg : public platform::ui::Dialog {
 public:
  explicit CTcpIpSettingsDlg(SetupHost& host);
  ~CTcpIpSettingsDlg() override;
  const TcpIpSettings& model() const { return model_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;

 private:
  SetupHost& host_;
  TcpIpSettings model_;
};

class CSetupSheetDlg : public platform::ui::Dialog {
 public:
  enum class Page { kGeneral, kLocal, kModem, kNetwork };
  CSetupSheetDlg(CSetupSheet& sheet, SetupHost& host);
  ~CSetupSheetDlg() override;
  Page page() const { return page_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;

 private:
  void DevicesChanged();
  void ShowPage(Page page);
  void ShowActivity();
  void ShowPorts(const PortChoice& ports);
  void ShowModem(ModemPage& modem);
  void ShowUsers();

  CSetupSheet& sheet_;
  SetupHost& host_;
  Page page_ = Page::kGeneral;
  bool setupStringFocused_ = false;
};

}  // namespace setup
