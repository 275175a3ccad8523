// The users dialog: the accounts of the user database in two forms (users,
// profiles), New to add one, OK to choose one. Timed, with its open notice.
// The name prompt that New opens is here too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manager/users/user_mgr.h"
#include "platform/ui/toolkit/limit_edit.h"
#include "platform/ui/toolkit/timed_dialog.h"

enum : int {
  IDD_USERS = 103,
  IDD_NEW_NAME = 101,
  IDC_USERS_NEW = 147,
  IDC_USERS_DELETE = 148,
  IDC_USERS_RENAME = 149,
  IDC_USERS_FORM = 150,
  IDC_USERS_LABEL = 143,
  IDC_USERS_LIST = 139,
  IDC_NEW_NAME_LABEL = 138,
  IDC_NEW_NAME_EDIT = 142,
};

// Help contexts of the two forms and of the name prompt.
enum : uint32_t {
  kHelpUsersForm = 0x20067,
  kHelpProfilesForm = 0x20078,
  kHelpNewUser = 0x20065,
  kHelpNewProfile = 0x20079,
};

// The longest account name the name prompt takes.
inline constexpr int kMaxAccountNameChars = 20;

// The sorted order of the list, the same on every PC whatever its locale:
// names compare character by character, first by kind (blanks and symbols,
// then digits, then letters, then bytes beyond ASCII), then by value, letters
// without regard to case; a name that starts another comes first. Names equal
// so far are told apart by case, lower case first, so that two different
// names never compare equal. Answers -1, 0 or 1.
int CompareUserNames(const std::string& a, const std::string& b);

class CUsersDlg : public platform::ui::CTimedNotifyDialog {
 public:
  CUsersDlg(CUserMgr* users, std::string preselect, platform::Hwnd parent = 0);
  ~CUsersDlg() override;

  // Set by OK; null until then.
  CUser* chosen() const { return chosen_; }
  bool profileForm() const { return profiles_; }
  // The names listed now, in list order.
  const std::vector<std::string>& listed() const { return names_; }
  // Cancel from outside (the cancel command): OK no longer insists on a
  // user, and IDCANCEL is posted.
  void CancelFromOutside();

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  void OnCancel() override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  void SetFormTexts();
  void FillList();
  void OnNew();
  void AddAccount(const std::string& name);
  bool HasUser();

  CUserMgr* users_;
  CUser* chosen_ = nullptr;
  bool profiles_ = false;
  bool requireUser_ = true;
  std::string preselect_;
  std::vector<std::string> names_;
};

class CNewNameDlg : public platform::ui::CTimedNotifyDialog {
 public:
  CNewNameDlg(bool profile, platform::Hwnd parent = 0);
  ~CNewNameDlg() override;
  // As typed (leading blanks kept), after OK.
  const std::string& name() const { return name_; }
  // The name's edit, through which a front-end types.
  platform::ui::CLimitEdit& edit() { return edit_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  bool profile_;
  std::string name_;
  platform::ui::CLimitEdit edit_;
};
