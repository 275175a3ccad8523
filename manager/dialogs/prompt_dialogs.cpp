/*
 * Turns templates into working dialogs. Each constructor looks up its template and builds the
 * controls; where a dialog needs names, icons or fonts, its OnInitDialog sets them when it opens.
 * The timed prompts rest on CTimedPromptDialog, while the profile questions and the About box run
 * through a DoModal of their own. Each destructor calls Destroy itself, because a virtual call
 * made later, from a base destructor, would no longer reach the class's overrides.
 */
#include "manager/dialogs/prompt_dialogs.h"

#include <utility>

#include "manager/dialogs/dialog_texts.h"
#include "manager/dialogs/help_request.h"
#include "manager/dialogs/manager_templates.h"
#include "platform/ui/front_end.h"
#include "platform/ui/toolkit/sans_font.h"

using namespace platform::ui;
using dialogs::FillText;

namespace {

// A text made the way the notice makes it: in a buffer of fixed size.
std::string InBuffer(std::string text) {
  // A text of 1023 characters stays whole and one of 1024 loses its last, which leaves room for
  // the terminating zero.
  if (text.size() >= kDuplicateTextBuffer) text.resize(kDuplicateTextBuffer - 1);
  return text;
}

// Font attributes as the window system numbers them.
constexpr uint8_t kProofQuality = 2;
constexpr uint8_t kVariablePitch = 2;
constexpr int kBold = 700;
// A font's face name holds this many characters with its terminating zero.
constexpr size_t kFaceNameSize = 32;

}  // namespace

CPromptDlg::CPromptDlg(int templateId, platform::Hwnd parent)
    : CTimedPromptDialog(templateId, parent) {
  // An id without a template skips the build instead of dereferencing null.
  if (const DialogTemplate* t = FindManagerTemplate(templateId)) BuildFrom(*t);
}

CPromptDlg::~CPromptDlg() {
  Destroy();
}

CDuplicateUserDlg::CDuplicateUserDlg(std::string userName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_DUPLICATE_USER, parent), userName_(std::move(userName)) {
  // Dereferenced untested, so the table must keep an entry for this id. Building here means the
  // text controls exist before OnInitDialog fills them.
  BuildFrom(*FindManagerTemplate(IDD_DUPLICATE_USER));
}

CDuplicateUserDlg::~CDuplicateUserDlg() {
  Destroy();
}

void CDuplicateUserDlg::OnInitDialog() {
  SetItemText(IDC_DUPLICATE_TEXT_1, InBuffer(FillText(IDS_DUPLICATE_USER, {userName_})));
  SetItemText(IDC_DUPLICATE_TEXT_2, InBuffer(FillText(IDS_DUPLICATE_USER_RENAME, {userName_})));
  // Neither topmost nor centred: the timed dialog's start only.
  CTimedDialog::OnInitDialog();
}

CRelayPromptDlg::CRelayPromptDlg(std::string hostName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_RELAY_PROMPT, parent), hostName_(std::move(hostName)) {
  BuildFrom(*FindManagerTemplate(IDD_RELAY_PROMPT));
}

CRelayPromptDlg::~CRelayPromptDlg() {
  Destroy();
}

void CRelayPromptDlg::OnInitDialog() {
  SetItemText(IDC_RELAY_TEXT, FillText(IDS_RELAY_FERRYLINK_OFF, {hostName_, hostName_}));
  SetItemText(IDC_RELAY_TO_PRIMARY, FillText(IDS_RELAY_BUTTON, {hostName_}));
  CTimedPromptDialog::OnInitDialog();
}

void CRelayPromptDlg::OnCommand(int id, int code) {
  CTimedPromptDialog::OnCommand(id, code);
  // These two buttons end the prompt with their own ids, so the caller can tell relaying from a
  // local operation.
  if (id == IDC_RELAY_TO_PRIMARY || id == IDC_LOCAL_OPERATION) EndDialog(id);
}

platform::LResult CRelayPromptDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
  // Answered here, so the help message does not reach the base class.
  if (message == kHelpMessage) return 0;
  return CTimedPromptDialog::WindowProc(message, wParam, lParam);
}

CNoPrimaryPCDlg::CNoPrimaryPCDlg(std::string hostName, platform::Hwnd parent)
    : CTimedPromptDialog(IDD_NO_PRIMARY_PC, parent), hostName_(std::move(hostName)) {
  BuildFrom(*FindManagerTemplate(IDD_NO_PRIMARY_PC));
}

CNoPrimaryPCDlg::~CNoPrimaryPCDlg() {
  Destroy();
}

void CNoPrimaryPCDlg::OnInitDialog() {
  SetItemText(IDC_NO_PRIMARY_TEXT, FillText(IDS_PRIMARY_PC_NOT_FOUND, {hostName_}));
  CTimedPromptDialog::OnInitDialog();
}

platform::LResult CNoPrimaryPCDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
  if (message == kHelpMessage) return 0;
  return CTimedPromptDialog::WindowProc(message, wParam, lParam);
}

CProfileInstallDlg::CProfileInstallDlg(platform::Hwnd parent)
    : Dialog(IDD_PROFILE_INSTALL), parent_(parent) {
  BuildFrom(*FindManagerTemplate(IDD_PROFILE_INSTALL));
}

CProfileInstallDlg::~CProfileInstallDlg() {
  Destroy();
}

int CProfileInstallDlg::DoModal() {
  return RunModal(parent_);
}

void CProfileInstallDlg::OnOK() {
  // Read before the dialog ends. Cancel does not pass through here, so a No leaves dontAskAgain_
  // false even with the box ticked.
  dontAskAgain_ = IsChecked(IDC_DONT_ASK_AGAIN);
  EndDialog(IDOK);
}

CProfileWarningDlg::CProfileWarningDlg(platform::Hwnd parent)
    : Dialog(IDD_PROFILE_WARNING), parent_(parent) {
  BuildFrom(*FindManagerTemplate(IDD_PROFILE_WARNING));
}

CProfileWarningDlg::~CProfileWarningDlg() {
  Destroy();
}

int CProfileWarningDlg::DoModal() {
  return RunModal(parent_);
}

void CProfileWarningDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The template gives this control no icon id; it is set through the reference AddControl
  // returns.
  AddControl(IDC_WARNING_ICON, ControlKind::kIcon).iconId = IDI_SYSTEM_EXCLAMATION;
}

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUT) {
  BuildFrom(*FindManagerTemplate(IDD_ABOUT));
}

CAboutDlg::~CAboutDlg() {
  Destroy();
}

int CAboutDlg::DoModal() {
  return RunModal(0);
}

void CAboutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  noticeFont_ = SmallSansFont();
  SetItemFont(IDC_ABOUT_NOTICE, *noticeFont_);
  const FontSpec dialogFont = ManagerDialogFont();
  // The title takes the dialog font's face and character set, in bold, at the height the current
  // front end measures for that font. The face is cut to 31 characters to leave room for its zero;
  // "MS Sans Serif" has 13 and stays whole.
  FontSpec title{.face = dialogFont.face.substr(0, kFaceNameSize - 1),
                 .height = CurrentFrontEnd().TextHeight(dialogFont),
                 .weight = kBold,
                 .charSet = dialogFont.charSet,
                 .quality = kProofQuality,
                 .pitchAndFamily = kVariablePitch};
  titleFont_ = title;
  SetItemFont(IDC_ABOUT_TITLE, title);
}
