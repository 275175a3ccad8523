// The mail conduit's action dialog: what the conduit does at the next
// synchronisations (synchronize, desktop overwrites handheld, or nothing),
// whether that becomes its default, and the mail settings it will use, read
// from the user's sync.ini for display; its "Mail Setup" button runs the
// setup tool (mail_setup.h). The shown choice and the one OK writes come
// from one mapping of sync types; Cancel changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "manager/conduit/conduit_api.h"
#include "platform/ui/dialog.h"
#include "platform/ui/toolkit/bitmap_button.h"
#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

enum : int {
  IDD_MAIL_ACTION = 4001,
  IDC_MAIL_SYNCHRONIZE = 4206,
  IDC_MAIL_DESKTOP_OVERWRITES = 4207,
  IDC_MAIL_DO_NOTHING = 4208,
  IDC_MAIL_SET_AS_DEFAULT = 4210,
  IDC_MAIL_HELP = 9,
  IDC_MAIL_SETUP = 4211,
  IDC_MAIL_BITMAP_SYNCHRONIZE = 4217,
  IDC_MAIL_BITMAP_DESKTOP_OVERWRITES = 4218,
  IDC_MAIL_BITMAP_DO_NOTHING = 4219,
  IDC_MAIL_CONFIG_LABEL = 4209,
  IDC_MAIL_SYSTEM_LABEL = 4212,
  IDC_MAIL_PROFILE_LABEL = 4213,
  IDC_MAIL_USER_LABEL = 4214,
  IDC_MAIL_POST_OFFICE_LABEL = 4215,
  IDC_MAIL_GATEWAY_LABEL = 4216,
  IDC_MAIL_SYSTEM = 4202,
  IDC_MAIL_ACCOUNT = 4203,
  IDC_MAIL_POST_OFFICE = 4204,
  IDC_MAIL_GATEWAY = 4205,
};

// The bitmaps of the three buttons beside the choices, in the order of
// kMailBitmapButtons.
inline constexpr std::array<int, 3> kMailBitmapButtons = {
    IDC_MAIL_BITMAP_SYNCHRONIZE, IDC_MAIL_BITMAP_DESKTOP_OVERWRITES, IDC_MAIL_BITMAP_DO_NOTHING};
inline constexpr std::array<int, 3> kMailChoiceBitmaps = {4103, 4102, 4101};
// The dialog's own bitmaps, those beside the three choices.
platform::ui::HInstance MailDialogModule();
inline constexpr uint32_t kMailDialogHelpContext = 0x20066;
// Posted to the dialog (lParam 0): read and show the settings again.
inline constexpr uint32_t kMailReloadSettingsMessage = 0x0400 + 6;
// The help file beside the application's.
inline constexpr const char* kMailHelpFileName = "postcond.hlp";

// What the dialog needs of the plug-in that opens it.
struct MailDialogContext {
  HLANG languageLibrary = nullptr;  // bitmaps and texts (own table without one); not owned
  std::string helpFile;             // the application's help file; empty = no help
  // Opens a help file at a context; may be empty.
  std::function<void(const std::string& file, uint32_t context)> openHelp;
};

// The dialog's own texts (conduits/mail/strings/mail_dialog.inc).
const OwnStringTable& MailDialogOwnTexts();

// The type a radio of the dialog stands for, and the radio a type shows:
// fast, desktop overwrites, and any other type as "Do Nothing".
int32_t MailDialogShownType(int32_t syncType);
int MailDialogRadioOf(int32_t syncType);

class CMailActionDlg : public platform::ui::Dialog {
 public:
  CMailActionDlg(ConduitActionRecord* record, MailDialogContext context, platform::Hwnd parent = 0);
  ~CMailActionDlg() override;

  // IDOK (the record then holds the choice and its flag) or IDCANCEL (the
  // record is as it came), -1 when it could not open.
  int DoModal();

  int32_t chosenType() const { return syncType_; }
  int setAsDefault() const { return setAsDefault_; }

  // The values shown, as read from sync.ini.
  struct Shown {
    std::string gateway, postOffice, userAccount, profile, system, interface;
  };
  const Shown& shown() const { return shown_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  std::string Text(uint32_t id) const;
  void Help();
  void ReadSettings();
  void ShowSettings();
  void ChooseType(int32_t type);
  void EnableTexts(bool enabled);
  int RunSetup();

  int32_t syncType_ = 0;
  Shown shown_;
  ConduitActionRecord* record_;
  MailDialogContext context_;
  platform::Hwnd parent_;
  int setAsDefault_ = 0;
  std::array<platform::ui::CVornBitmapButton, 3> bitmapButtons_;
};

// ConfigureConduit's dialog: runs CMailActionDlg on the record.
// kConfigConfirmed after OK (record's syncType and choiceFlag written:
// kChoicePermanent with "Set As Default" checked, else kChoiceNextSession),
// kConfigCancelled after Cancel or a null record (the record untouched).
int32_t RunMailActionDialog(ConduitActionRecord* record, const MailDialogContext& context);
