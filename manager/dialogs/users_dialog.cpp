/*
 * Lists the accounts of the user database in one of two forms, split by id: up to 255 are
 * profiles, higher ones users. names_ holds the sorted names and mirrors the list box, so an index
 * in one is an index in the other; FillList and AddAccount must keep both in step. New runs the
 * modal name prompt and passes its text to AddAccount. OK turns the selected index back into a
 * name, then into the account that the caller reads from chosen_.
 */
#include "manager/dialogs/users_dialog.h"

#include <algorithm>
#include <memory>
#include <set>

#include "manager/dialogs/dialog_texts.h"
#include "manager/dialogs/help_request.h"
#include "manager/dialogs/manager_templates.h"
#include "platform/ui/message_box.h"
#include "platform/ui/toolkit/toolkit_resources.h"

using namespace platform::ui;
using dialogs::Text;

namespace {

constexpr uint32_t kHighestProfileId = 255;
// 255 is never given to a new profile.
constexpr uint32_t kLastNewProfileId = 254;

// Decides which form an account belongs to: 255 is still a profile, 256 a user. Id 0 counts as a
// profile too.
bool IsProfileId(uint32_t id) {
  return id <= kHighestProfileId;
}

int Box(platform::Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
  return MessageBox(owner, text, caption, flags);
}

int Box(platform::Hwnd owner, const std::string& text) {
  return MessageBox(owner, text, kManagerTitle, MB_OK);
}

}  // namespace

CUsersDlg::CUsersDlg(CUserMgr* users, std::string preselect, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_USERS, parent, true, 1),
      users_(users),
      preselect_(std::move(preselect)) {
  BuildFrom(*FindManagerTemplate(IDD_USERS));
  ShowItem(IDCANCEL, false);  // hidden in the template, under Delete
}

// Destroy runs here, while the object is still whole: once the base destructor runs, virtual calls
// no longer reach this class's overrides.
CUsersDlg::~CUsersDlg() {
  Destroy();
}

void CUsersDlg::CancelFromOutside() {
  requireUser_ = false;
  platform::PostMessage(hwnd(), WM_COMMAND, IDCANCEL);
}

void CUsersDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
  ShowItem(IDC_USERS_DELETE, false);
  ShowItem(IDC_USERS_RENAME, false);
  ShowItem(IDCANCEL, true);
  Placement p = placement();
  p.centring = Centring::kOnDesktop;
  SetPlacement(p);
  // Set before the form is filled, since SetFormTexts and FillList read profiles_. A dialog run
  // again starts in the users form.
  profiles_ = false;
  chosen_ = nullptr;
  SetFormTexts();
  FillList();
  if (names_.size() == 1) SetSelection(IDC_USERS_LIST, 0);
}

void CUsersDlg::SetFormTexts() {
  SetCaption(Text(profiles_ ? IDS_PROFILES_CAPTION : IDS_USERS_CAPTION));
  SetItemText(IDC_USERS_LABEL, Text(profiles_ ? IDS_SELECT_PROFILE_LABEL : IDS_SELECT_USER_LABEL));
  SetItemText(IDC_USERS_FORM, Text(profiles_ ? IDS_SHOW_USERS : IDS_SHOW_PROFILES));
}

void CUsersDlg::FillList() {
  names_.clear();
  if (users_) {
    CUser* account = nullptr;
    for (users_->GetFirst(account); account != nullptr; users_->GetNext(account)) {
      if (IsProfileId(account->GetId()) == profiles_) names_.push_back(account->GetName());
    }
  }
  // AddAccount searches names_ with this same comparison, so the two must change together.
  std::stable_sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
    return CompareUserNames(a, b) < 0;
  });
  SetItems(IDC_USERS_LIST, names_);
  if (preselect_.empty()) return;
  // Only an identical name gives 0, case included: "anna" does not find "Anna". The search runs on
  // each refill, so a name absent from one form can be selected after a switch to the other.
  auto it = std::find_if(names_.begin(), names_.end(), [this](const std::string& name) {
    return CompareUserNames(name, preselect_) == 0;
  });
  if (it != names_.end()) SetSelection(IDC_USERS_LIST, static_cast<int>(it - names_.begin()));
}

void CUsersDlg::OnCommand(int id, int code) {
  // The base stops the countdown on buttons and selections, and handles OK
  // and Cancel.
  CTimedNotifyDialog::OnCommand(id, code);
  switch (id) {
    case IDC_USERS_FORM:
      profiles_ = !profiles_;
      SetFormTexts();
      FillList();
      break;
    case IDC_USERS_NEW:
      OnNew();
      break;
    case IDC_HELP_BUTTON:
      RequestHelp(profiles_ ? kHelpProfilesForm : kHelpUsersForm);
      break;
    case IDC_USERS_LIST:
      if (code == LBN_DBLCLK) OnOK();  // a double click on an entry chooses it
      break;
    default:
      break;
  }
}

platform::LResult CUsersDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam) {
  if (message == kHelpMessage) {
    RequestHelp(profiles_ ? kHelpProfilesForm : kHelpUsersForm);
    return 1;
  }
  return CTimedNotifyDialog::WindowProc(message, wParam, lParam);
}

void CUsersDlg::OnNew() {
  CNewNameDlg prompt(profiles_, 0);
  if (prompt.DoModal() == IDOK) AddAccount(prompt.name());
}

void CUsersDlg::AddAccount(const std::string& name) {
  if (!users_) return;
  CUser* existing = nullptr;
  // The lookup is not told the form, so a profile's name also blocks a new user.
  users_->FindByName(name, existing);
  if (existing) {
    Box(hwnd(), "'" + name + "'" + Text(IDS_NAME_IN_USE), Text(IDS_NAME_EXISTS),
        MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  uint32_t id = 0;  // a user: the database gives one above 255
  if (profiles_) {
    std::set<uint32_t> used;
    CUser* account = nullptr;
    for (users_->GetFirst(account); account != nullptr; users_->GetNext(account)) {
      if (IsProfileId(account->GetId())) used.insert(account->GetId());
    }
    // Takes the lowest free id: with 1, 2 and 4 in use, 3 is given and ends the loop. With 1 to
    // 254 all in use, id stays 0, which below means that no profile can be added.
    for (uint32_t candidate = 1; candidate <= kLastNewProfileId && id == 0; ++candidate) {
      if (used.count(candidate) == 0) id = candidate;
    }
    if (id == 0) {
      Box(hwnd(), Text(IDS_TOO_MANY_PROFILES));
      return;
    }
  }
  if (users_->AddUser(std::make_unique<CUser>(name, id)) != kUserMgrOk) {
    if (profiles_) {
      Box(hwnd(), dialogs::FillText(IDS_ADD_PROFILE_FAILED, {name}), Text(IDS_ADD_PROFILE_ERROR),
          MB_OK | MB_ICONEXCLAMATION);
    } else {
      Box(hwnd(), dialogs::FillText(IDS_ADD_USER_FAILED, {name}), Text(IDS_ADD_USER_ERROR),
          MB_OK | MB_ICONEXCLAMATION);
    }
    return;
  }
  // Finds the place that keeps names_ sorted: "Bob" goes between "anna" and "Carl", at index 1.
  // The account was made for the form on show, so its name belongs in this list.
  auto at = std::upper_bound(
      names_.begin(), names_.end(), name,
      [](const std::string& a, const std::string& b) { return CompareUserNames(a, b) < 0; });
  const int index = static_cast<int>(at - names_.begin());
  names_.insert(at, name);
  SetItems(IDC_USERS_LIST, names_);
  SetSelection(IDC_USERS_LIST, index);
  // Saved at once, so a later Cancel does not take the new account back.
  users_->Save();
}

bool CUsersDlg::HasUser() {
  if (!users_) return false;
  CUser* account = nullptr;
  for (users_->GetFirst(account); account != nullptr; users_->GetNext(account)) {
    if (!IsProfileId(account->GetId())) return true;
  }
  return false;
}

void CUsersDlg::OnOK() {
  // This holds in the profiles form too: no profile can be chosen while the database has no user,
  // unless CancelFromOutside has lifted the rule.
  if (requireUser_ && !HasUser()) {
    Box(hwnd(), Text(IDS_NEED_ONE_USER));
    return;
  }
  const int selected = Selection(IDC_USERS_LIST);
  CUser* account = nullptr;
  // An index outside names_, or a name the database does not find, leaves account null, and the
  // dialog stays open.
  if (users_ && selected >= 0 && selected < static_cast<int>(names_.size())) {
    users_->FindByName(names_[static_cast<size_t>(selected)], account);
  }
  if (!account) {
    Box(hwnd(), Text(profiles_ ? IDS_SELECT_PROFILE_NAME : IDS_SELECT_USER_NAME));
    return;
  }
  chosen_ = account;
  users_->Save();
  EndDialog(IDOK);
}

void CUsersDlg::OnCancel() {
  CUser* any = nullptr;
  // Saves only when the database holds an account. chosen_ stays null.
  if (users_ && users_->GetFirst(any) == kUserMgrOk && any) users_->Save();
  EndDialog(IDCANCEL);
}

CNewNameDlg::CNewNameDlg(bool profile, platform::Hwnd parent)
    : CTimedNotifyDialog(IDD_NEW_NAME, parent, true, 0), profile_(profile) {
  BuildFrom(*FindManagerTemplate(IDD_NEW_NAME));
  edit_.Attach(*this, IDC_NEW_NAME_EDIT);
  edit_.m_nMaxChars = kMaxAccountNameChars;
}

CNewNameDlg::~CNewNameDlg() {
  Destroy();
}

void CNewNameDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
  Placement p = placement();
  p.centring = Centring::kOverOwner;
  SetPlacement(p);
  SetCaption(Text(profile_ ? IDS_NEW_PROFILE_CAPTION : IDS_NEW_USER_CAPTION));
  SetItemText(IDC_NEW_NAME_LABEL, Text(profile_ ? IDS_NEW_PROFILE_LABEL : IDS_NEW_USER_LABEL));
  // The same limit as edit_.m_nMaxChars in the constructor; keep the two equal.
  LimitText(IDC_NEW_NAME_EDIT, kMaxAccountNameChars);
}

void CNewNameDlg::OnOK() {
  const std::string typed = ItemText(IDC_NEW_NAME_EDIT);
  // An empty text and one of blanks and tabs alone both give npos here and keep the prompt open.
  if (typed.find_first_not_of(" \t") == std::string::npos) {
    MessageBox(hwnd(), Text(profile_ ? IDS_ENTER_PROFILE_NAME : IDS_ENTER_USER_NAME),
               Text(profile_ ? IDS_NEW_PROFILE_BOX : IDS_NEW_USER_BOX), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  name_ = typed;
  EndDialog(IDOK);
}

platform::LResult CNewNameDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                          platform::LParam lParam) {
  if (message == kHelpMessage) {
    RequestHelp(profile_ ? kHelpNewProfile : kHelpNewUser);
    return 1;
  }
  return CTimedNotifyDialog::WindowProc(message, wParam, lParam);
}
