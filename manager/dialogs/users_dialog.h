// The users dialog: the accounts of the user database in two forms (users,
// profiles), New to add one, OK to choose one. Timed, with its open notice.
// The name prompt that New opens is here too.
#pragma once

#include <string>
#include <vector>

#include "manager/users/user_mgr.h"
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

// The sorted order of the list: compares names as the users list sorts them
// (-1, 0 or 1).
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

 private:
  void SetFormTexts();
  void FillList();
  void OnNew();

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

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  bool profile_;
  std::string name_;
};
