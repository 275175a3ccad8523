// The log dialog (an account's Tandry.Log, with a choice of account) and the
// log viewer (one log text after a session with problems).
#pragma once

#include <string>

#include "manager/users/user_mgr.h"
#include "platform/ui/toolkit/timed_dialog.h"

enum : int {
  IDD_LOG = 20035,
  IDD_LOG_VIEW = 10016,
  IDC_LOG_TEXT = 163,
  IDC_LOG_ACCOUNT = 10038,
};

// The edit control's limit: a longer text is cut at its last line end
// before it.
inline constexpr size_t kMaxLogViewChars = 32767;
std::string CutLogText(std::string text);

class CLogDlg : public platform::ui::CTimedNotifyDialog {
 public:
  CLogDlg(CUserMgr* users, CUser* account, platform::Hwnd parent);
  ~CLogDlg() override;
  CUser* account() const { return account_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;

 private:
  void LoadLog();

  CUserMgr* users_;
  CUser* account_;
  std::string text_;
};

class CLogViewDlg : public platform::ui::CTimedNotifyDialog {
 public:
  explicit CLogViewDlg(platform::Hwnd parent);
  ~CLogViewDlg() override;
  // Filled by the caller before DoModal.
  std::string logText;

 protected:
  void OnInitDialog() override;
};
