/*
 * Shows log texts in a read-only style edit control limited to kMaxLogViewChars. CLogDlg finds the
 * file through its account's folder, and picking another account sends a command that ends in
 * loading that account's file. CLogViewDlg shows a text its caller has set. Both pass the text
 * through CutLogText first, so it fits the control and normally ends on a whole line.
 */
#include "manager/dialogs/log_dialogs.h"

#include <cerrno>

#include "manager/dialogs/dialog_texts.h"
#include "manager/dialogs/manager_templates.h"
#include "manager/users/account_folder.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"

using namespace platform::ui;
using dialogs::FillText;

namespace {

constexpr uint32_t kHighestProfileId = 255;

}  // namespace

// With 40000 characters and the last line end within the limit at index 32700, 32701 remain, the
// line end included. If there is no line end within the limit, the text is cut at exactly 32767.
std::string CutLogText(std::string text) {
  if (text.size() <= kMaxLogViewChars) return text;
  text.resize(kMaxLogViewChars);
  const size_t lastLineEnd = text.rfind('\n');
  if (lastLineEnd != std::string::npos) text.resize(lastLineEnd + 1);
  return text;
}

FontSpec LogViewLayout::Font() {
  return {.face = "Courier New", .height = 14, .weight = 0};
}

CLogDlg::CLogDlg(CUserMgr* users, CUser* account, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_LOG, parent, true, 0), users_(users), account_(account) {
  BuildFrom(*FindManagerTemplate(IDD_LOG));
  SetEditStyle(IDC_LOG_TEXT, true, true);
  edit_.Attach(*this, IDC_LOG_TEXT);
  edit_.m_nMaxChars = static_cast<int>(kMaxLogViewChars);
}

CLogDlg::~CLogDlg() {
  // Destroyed here, while edit_, which is attached to this dialog, still exists.
  Destroy();
}

void CLogDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
  LoadLog();
  FillAccounts();
}

void CLogDlg::LoadLog() {
  if (!users_ || !account_) return;
  const auto folder =
      users::AccountFolderPath(users_->GetBaseDirectory(), account_->GetDirectory());
  // Without a usable folder the path is empty, and the read below is left to fail and choose the
  // message.
  path_ = folder ? platform::JoinPath(*folder, kLogFileName) : std::string();
  std::string content;
  if (!platform::ReadFile(path_, kMaxLogFileBytes, content)) {
    text_.clear();
    // errno must still be the one ReadFile left, so put no other call in between. EFBIG gives the
    // too-large text, other failures the not-found one.
    SetItemText(IDC_LOG_TEXT,
                FillText(errno == EFBIG ? IDS_LOG_TOO_LARGE : IDS_LOG_NOT_FOUND, {path_}));
    return;
  }
  text_ = CutLogText(std::move(content));
  SetItemText(IDC_LOG_TEXT, text_);
}

// Lists profiles too, marked with a suffix. Entries and ids are added in step, so a box index
// finds its id.
void CLogDlg::FillAccounts() {
  std::vector<std::string> entries;
  accountIds_.clear();
  int shown = -1;
  if (users_) {
    CUser* account = nullptr;
    for (users_->GetFirst(account); account != nullptr; users_->GetNext(account)) {
      std::string entry = account->GetName();
      if (account->GetId() <= kHighestProfileId) entry += dialogs::Text(IDS_PROFILE_SUFFIX);
      if (account == account_) shown = static_cast<int>(entries.size());
      entries.push_back(std::move(entry));
      accountIds_.push_back(account->GetId());
    }
  }
  SetItems(IDC_LOG_ACCOUNT, std::move(entries));
  SetSelection(IDC_LOG_ACCOUNT, shown);
}

// Selects the entry and posts the command a user's pick would send. The log changes when the
// message loop handles it, so true means only that the message was posted.
bool CLogDlg::PickAccount(int index) {
  if (!isOpen() || index < 0 || index >= static_cast<int>(accountIds_.size())) return false;
  SetSelection(IDC_LOG_ACCOUNT, index);
  return platform::PostMessage(
      hwnd(), WM_COMMAND,
      MakeCommandWParam(IDC_LOG_ACCOUNT, static_cast<uint32_t>(kComboSelChange)));
}

void CLogDlg::OnCommand(int id, int code) {
  CTimedNotifyDialog::OnCommand(id, code);
  if (id == IDC_LOG_ACCOUNT && code == kComboSelChange) OnAccountChange();
}

// By the id each entry carries rather than by its text: a user's own name
// may end in the profiles' mark.
void CLogDlg::OnAccountChange() {
  const int selected = Selection(IDC_LOG_ACCOUNT);
  if (!users_ || selected < 0 || selected >= static_cast<int>(accountIds_.size())) return;
  CUser* account = nullptr;
  users_->FindById(accountIds_[static_cast<size_t>(selected)], account);
  if (!account) return;
  account_ = account;
  LoadLog();
}

CLogViewDlg::CLogViewDlg(platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_LOG_VIEW, parent, true, 0) {
  BuildFrom(*FindManagerTemplate(IDD_LOG_VIEW));
  SetEditStyle(IDC_LOG_TEXT, true, true);
  edit_.Attach(*this, IDC_LOG_TEXT);
  edit_.m_nMaxChars = static_cast<int>(kMaxLogViewChars);
}

CLogViewDlg::~CLogViewDlg() {
  Destroy();
}

void CLogViewDlg::OnInitDialog() {
  // Shortens the public member itself, so the caller finds the cut text there after the run.
  logText = CutLogText(std::move(logText));
  CTimedNotifyDialog::OnInitDialog();
  SetItemText(IDC_LOG_TEXT, logText);
}
