/*
 * Runs a modal dialog in which the user picks what the mail conduit does and sees the mail
 * settings it will work with. The constructor builds the controls and takes the choice from the
 * caller's record; opening then reads the settings file, fills the controls and, when no mail
 * system is set, offers to run the setup tool. Clicks change only the dialog's own fields, and OK
 * copies them into the record. The settings are read and shown again after each setup attempt and
 * on a posted reload message.
 */
#include "conduits/mail/dialog/mail_action_dialog.h"

#include <iterator>

#include "conduits/mail/dialog/mail_dialog_text_ids.h"
#include "conduits/mail/dialog/mail_setup.h"
#include "conduits/mail/settings/mail_language_text.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/text/ansi_case.h"
#include "manager/conduit/text_field.h"
#include "platform/files/paths.h"
#include "platform/profile/profile_file.h"
#include "platform/text/format.h"
#include "platform/ui/graphics.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_codes.h"
#include "suite/vorncmn/own_table.h"

using platform::ui::ControlKind;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

namespace {

// The included list is expanded through LSTR into one table entry per text; the macro is dropped
// again right after, so that other lists can define it anew.
constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/mail/strings/mail_dialog.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two mail dialog texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

// The labels and values that show the settings, enabled with the choice.
constexpr int kSettingsTexts[] = {
    IDC_MAIL_CONFIG_LABEL,  IDC_MAIL_USER_LABEL,        IDC_MAIL_SYSTEM_LABEL,
    IDC_MAIL_PROFILE_LABEL, IDC_MAIL_POST_OFFICE_LABEL, IDC_MAIL_GATEWAY_LABEL,
    IDC_MAIL_ACCOUNT,       IDC_MAIL_POST_OFFICE,       IDC_MAIL_SYSTEM,
    IDC_MAIL_GATEWAY};

// Gives an empty text when there is no file or no such key, so callers need no separate error
// path. Longer values are cut to kMailValueMax bytes.
std::string ReadMailValue(const std::string& file, const char* key) {
  if (file.empty()) return {};
  std::string value = platform::GetProfileString(file, kMailSection, key, "");
  if (value.size() > kMailValueMax) value.resize(kMailValueMax);
  return value;
}

// The user's sync.ini: the user folder itself holds it. Never a file
// relative to the current folder.
std::string UserSettingsFile(const ConduitActionRecord& record) {
  // An empty or relative folder yields an empty path. ReadMailValue then returns empty texts, the
  // mail system counts as not set, and the dialog asks about setup when it opens. "/data/ann" and
  // "/data/ann/" give the same file, because the slash is added only when it is missing.
  std::string folder = platform::NormalizeSeparators(TextFieldView(record.userFolder));
  if (folder.empty() || folder.front() != '/') return {};
  if (folder.back() != '/') folder += '/';
  return folder + kMailSettingsFile;
}

constexpr int kBitmapSize = 32;
// The entries follow the order of kMailChoiceBitmaps: synchronize, desktop overwrites, do nothing.
// The same index picks the button in kMailBitmapButtons, so the arrays must be changed together.
const platform::ui::ResourceModule kModule{{
    {kMailChoiceBitmaps[0], kBitmapSize, kBitmapSize, "sync"},
    {kMailChoiceBitmaps[1], kBitmapSize, kBitmapSize, "desktop-overwrites"},
    {kMailChoiceBitmaps[2], kBitmapSize, kBitmapSize, "do-nothing"},
}};

}  // namespace

// The handle points at a static object, so it stays valid while the program runs and is not for
// the caller to free.
platform::ui::HInstance MailDialogModule() {
  return &kModule;
}

const OwnStringTable& MailDialogOwnTexts() {
  return kOwnTexts;
}

// Because the dialog starts from this mapping, a record with any other sync type shows "Do
// Nothing", and pressing OK then stores SYNC_DO_NOTHING in place of the type it came with.
int32_t MailDialogShownType(int32_t syncType) {
  return syncType == SYNC_FAST || syncType == SYNC_DESKTOP_OVERWRITES ? syncType : SYNC_DO_NOTHING;
}

int MailDialogRadioOf(int32_t syncType) {
  switch (MailDialogShownType(syncType)) {
    case SYNC_FAST:
      return IDC_MAIL_SYNCHRONIZE;
    case SYNC_DESKTOP_OVERWRITES:
      return IDC_MAIL_DESKTOP_OVERWRITES;
    default:
      return IDC_MAIL_DO_NOTHING;
  }
}

// A null record is accepted here and turned down later by DoModal. The context is moved into its
// member before the body runs, which matters because Text reads the language library from that
// member.
CMailActionDlg::CMailActionDlg(ConduitActionRecord* record, MailDialogContext context,
                               platform::Hwnd parent)
    : Dialog(IDD_MAIL_ACTION), record_(record), context_(std::move(context)), parent_(parent) {
  using namespace mail_dialog_text;
  SetCaption(Text(kCaption));
  AddControl(IDC_MAIL_SYNCHRONIZE, ControlKind::kRadio, Text(kSynchronize));
  AddControl(IDC_MAIL_DESKTOP_OVERWRITES, ControlKind::kRadio, Text(kDesktopOverwrites));
  AddControl(IDC_MAIL_DO_NOTHING, ControlKind::kRadio, Text(kDoNothing));
  AddControl(IDC_MAIL_SET_AS_DEFAULT, ControlKind::kCheckBox, Text(kSetAsDefault));
  AddControl(IDOK, ControlKind::kButton, Text(kOk));
  AddControl(IDCANCEL, ControlKind::kButton, Text(kCancel));
  AddControl(IDC_MAIL_HELP, ControlKind::kButton, Text(kHelp));
  AddControl(IDC_MAIL_SETUP, ControlKind::kButton, Text(kSetup));
  AddControl(IDC_MAIL_BITMAP_SYNCHRONIZE, ControlKind::kButton, Text(kBitmapSync));
  AddControl(IDC_MAIL_BITMAP_DESKTOP_OVERWRITES, ControlKind::kButton, Text(kBitmapPcToHh));
  AddControl(IDC_MAIL_BITMAP_DO_NOTHING, ControlKind::kButton, Text(kBitmapDoNothing));
  AddControl(IDC_MAIL_CONFIG_LABEL, ControlKind::kStatic, Text(kConfiguration));
  AddControl(IDC_MAIL_SYSTEM_LABEL, ControlKind::kStatic, Text(kSystem));
  // Hidden from the start because it shares its place with the user name label; ShowSettings
  // decides which of the two is seen.
  AddControl(IDC_MAIL_PROFILE_LABEL, ControlKind::kStatic, Text(kProfile)).visible = false;
  AddControl(IDC_MAIL_USER_LABEL, ControlKind::kStatic, Text(kUserName));
  AddControl(IDC_MAIL_POST_OFFICE_LABEL, ControlKind::kStatic, Text(kPostOffice));
  AddControl(IDC_MAIL_GATEWAY_LABEL, ControlKind::kStatic, Text(kGateway));
  // The value fields start without text; ShowSettings fills them once the settings are read.
  for (int id : {IDC_MAIL_SYSTEM, IDC_MAIL_ACCOUNT, IDC_MAIL_POST_OFFICE, IDC_MAIL_GATEWAY}) {
    AddControl(id, ControlKind::kStatic);
  }
  if (record_ != nullptr) syncType_ = MailDialogShownType(record_->syncType);
}

CMailActionDlg::~CMailActionDlg() = default;

std::string CMailActionDlg::Text(uint32_t id) const {
  return MailLanguageText(context_.languageLibrary, kOwnTexts, id);
}

// The null check has to come before the dialog runs, since opening it and pressing OK both use the
// record unchecked.
int CMailActionDlg::DoModal() {
  if (record_ == nullptr) return -1;
  return RunModal(parent_);
}

// The settings must be read before the test for an empty mail system. When there is none, the user
// has to agree to setup and the tool has to end with 0; otherwise the dialog closes as cancelled
// and the record stays as it was.
void CMailActionDlg::OnInitDialog() {
  for (size_t i = 0; i < kMailBitmapButtons.size(); ++i) {
    bitmapButtons_[i].Attach(*this, kMailBitmapButtons[i]);
    bitmapButtons_[i].LoadBitmaps(MailDialogModule(), kMailChoiceBitmaps[i]);
  }
  ReadSettings();
  ShowSettings();
  ChooseType(syncType_);
  // Also true when the settings file is missing or the user folder is not absolute, as both read
  // as empty texts.
  if (shown_.system.empty()) {
    using namespace mail_dialog_text;
    const int answer =
        platform::ui::MessageBox(hwnd(), Text(kSetupAsk), Text(kSetupCaption),
                                 platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION);
    if (answer != platform::ui::IDYES) {
      EndDialog(IDCANCEL);
    } else if (RunSetup() != 0) {
      EndDialog(IDCANCEL);
    } else if (syncType_ != SYNC_FAST) {
      // The record itself changes only on OK.
      ChooseType(SYNC_FAST);
      SetCheck(IDC_MAIL_SET_AS_DEFAULT, true);
      // Set by hand together with the check box, because OnOK looks at this field and not at the
      // control.
      setAsDefault_ = 1;
    }
  }
  // The present placement is read first so that only the foreground flag changes.
  platform::ui::Placement placement = this->placement();
  placement.foreground = true;
  SetPlacement(placement);
}

// Called again whenever the file may have changed, so each field is assigned every time. Post
// office and gateway are cleared when the interface is not VIM, or old values would stay on show.
void CMailActionDlg::ReadSettings() {
  const std::string file = UserSettingsFile(*record_);
  shown_.system = ReadMailValue(file, kMailKeySystem);
  shown_.interface = AnsiLower(ReadMailValue(file, kMailKeyInterface));
  shown_.profile = ReadMailValue(file, kMailKeyProfile);
  shown_.userAccount = ReadMailValue(file, kMailKeyUserAccount);
  // The interface was lowered above, so "VIM32" matches in any case and also as part of a longer
  // name.
  const bool vim = shown_.interface.find("vim32") != std::string::npos;
  shown_.postOffice = vim ? ReadMailValue(file, kMailKeyPostOffice) : std::string();
  shown_.gateway = vim ? ReadMailValue(file, kMailKeyGateway) : std::string();
}

void CMailActionDlg::ShowSettings() {
  SetItemText(IDC_MAIL_SYSTEM, shown_.system);
  const bool vim = shown_.interface.find("vim32") != std::string::npos;
  // "Profile:" and "User Name:" share one place: the account when there is
  // one (always for VIM), else the profile.
  const bool account = vim || !shown_.userAccount.empty();
  // With no account and a profile "Work", the profile label appears with "Work" beside it. With
  // neither, both labels are hidden and the value is blank.
  const bool profile = !account && !shown_.profile.empty();
  ShowItem(IDC_MAIL_USER_LABEL, account);
  ShowItem(IDC_MAIL_PROFILE_LABEL, profile);
  SetItemText(IDC_MAIL_ACCOUNT, account   ? shown_.userAccount
                                : profile ? shown_.profile
                                          : std::string());
  ShowItem(IDC_MAIL_POST_OFFICE_LABEL, vim);
  ShowItem(IDC_MAIL_GATEWAY_LABEL, vim);
  SetItemText(IDC_MAIL_POST_OFFICE, shown_.postOffice);
  SetItemText(IDC_MAIL_GATEWAY, shown_.gateway);
}

// The one way the choice changes after construction: it keeps the field, the radio buttons and the
// enabled state of the settings in step.
void CMailActionDlg::ChooseType(int32_t type) {
  syncType_ = MailDialogShownType(type);
  SetCheck(MailDialogRadioOf(syncType_), true);  // clears the other two
  EnableTexts(syncType_ != SYNC_DO_NOTHING);
}

void CMailActionDlg::EnableTexts(bool enabled) {
  for (int id : kSettingsTexts) EnableItem(id, enabled);
}

void CMailActionDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_MAIL_SYNCHRONIZE:
      ChooseType(SYNC_FAST);
      return;
    case IDC_MAIL_DESKTOP_OVERWRITES:
      ChooseType(SYNC_DESKTOP_OVERWRITES);
      return;
    case IDC_MAIL_DO_NOTHING:
      ChooseType(SYNC_DO_NOTHING);
      return;
    case IDC_MAIL_SET_AS_DEFAULT:
      setAsDefault_ = IsChecked(IDC_MAIL_SET_AS_DEFAULT) ? 1 : 0;
      return;
    case IDC_MAIL_SETUP:
      // The result is ignored here: a failed setup leaves the dialog open, unlike the run offered
      // at opening, where it closes the dialog.
      RunSetup();
      return;
    case IDC_MAIL_HELP:
      Help();
      return;
    default:
      Dialog::OnCommand(id, code);
  }
}

// The only place that writes to the caller's record. It does so before the base class handles OK,
// so the record is complete by the time DoModal returns IDOK.
void CMailActionDlg::OnOK() {
  record_->syncType = static_cast<SyncType>(syncType_);
  record_->choiceFlag = setAsDefault_ ? kChoicePermanent : kChoiceNextSession;
  Dialog::OnOK();
}

// A reload message with a non-zero lParam is not taken as ours and goes on to the base class. A
// colour change is passed on as well, after the bitmap buttons have dealt with it.
platform::LResult CMailActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
  if (message == kMailReloadSettingsMessage && lParam == 0) {
    ReadSettings();
    ShowSettings();
    return 0;
  }
  if (message == platform::ui::WM_SYSCOLORCHANGE) {
    for (auto& button : bitmapButtons_) button.OnSysColorChange();
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CMailActionDlg::Help() {
  if (!context_.openHelp || context_.helpFile.empty()) return;
  const std::string file = platform::NormalizeSeparators(context_.helpFile);
  const size_t slash = file.rfind('/');
  // "/opt/app/main.hlp" gives the folder "/opt/app/". A name without any slash is itself taken as
  // the folder.
  const std::string folder = slash == std::string::npos ? file + '/' : file.substr(0, slash + 1);
  context_.openHelp(folder + kMailHelpFileName, kMailDialogHelpContext);
}

// Returns the tool's exit status, or -1 when it was already open or could not be run; -1 cannot be
// mistaken for an exit status, which is never negative. The call blocks until the tool ends.
// Settings are read again on every path, as either instance of the tool may have changed them.
int CMailActionDlg::RunSetup() {
  using namespace mail_dialog_text;
  const std::string userFolder = platform::NormalizeSeparators(TextFieldView(record_->userFolder));
  const std::string program = FindMailSetupProgram(userFolder);
  int result = -1;
  if (MailSetupRunning()) {
    platform::ui::MessageBox(hwnd(), Text(kSetupOpen), Text(kSetupCaption),
                             platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
  } else {
    result = RunMailSetupProgram(program, userFolder);
    if (result == -1) {
      const std::string text = platform::FillTableText(Text(kSetupMissing), {kMailSetupProgram})
                                   .value_or(Text(kSetupMissing));
      platform::ui::MessageBox(hwnd(), text, Text(kSetupCaption),
                               platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
    }
  }
  ReadSettings();
  ShowSettings();
  SetDefaultButton(IDOK);
  return result;
}

// Any result other than IDOK counts as cancelled, including the -1 of a dialog that could not
// open.
int32_t RunMailActionDialog(ConduitActionRecord* record, const MailDialogContext& context) {
  if (record == nullptr) return kConfigCancelled;
  CMailActionDlg dialog(record, context);
  return dialog.DoModal() == IDOK ? kConfigConfirmed : kConfigCancelled;
}
