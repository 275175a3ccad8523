// The log dialog (an account's Tandry.Log, with a choice of account) and the
// log viewer (one log text after a session with problems).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "manager/users/user_mgr.h"
#include "platform/ui/graphics.h"
#include "platform/ui/toolkit/limit_edit.h"
#include "platform/ui/toolkit/timed_dialog.h"

enum : int {
  IDD_LOG = 20035,
  IDD_LOG_VIEW = 10016,
  IDC_LOG_TEXT = 163,
  IDC_LOG_ACCOUNT = 10038,
};

// What a combo box tells its dialog when the user picked another entry.

// The edit control's limit: a longer text is cut at its last line end
// before it.
inline constexpr size_t kMaxLogViewChars = 32767;
std::string CutLogText(std::string text);

// The most of a log file the dialog reads; a larger one is refused whole.
inline constexpr size_t kMaxLogFileBytes = 16 * 1024 * 1024;
inline constexpr const char* kLogFileName = "Tandry.Log";

// How both log dialogs lay out and show the text. The dialog model holds
// no sizes or fonts of controls; a front-end takes them from here.
struct LogViewLayout {
  static constexpr int kDialogWidth = 630;
  static constexpr int kEditLeft = 5;
  static constexpr int kEditWidth = 615;
  static platform::ui::FontSpec Font();
};

class CLogDlg : public platform::ui::CTimedNotifyDialog {
 public:
  CLogDlg(CUserMgr* users, CUser* account, platform::Hwnd parent);
  ~CLogDlg() override;
  CUser* account() const { return account_; }
  // The file shown, or the one that could not be read.
  const std::string& logPath() const { return path_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;

 private:
  void LoadLog();
  void FillAccounts();
  void OnAccountChange();

  CUserMgr* users_;
  CUser* account_;
  std::string text_;
  std::string path_;
  std::vector<uint32_t> accountIds_;  // of the account box's entries, in order
  platform::ui::CLimitEdit edit_;
};

class CLogViewDlg : public platform::ui::CTimedNotifyDialog {
 public:
  explicit CLogViewDlg(platform::Hwnd parent);
  ~CLogViewDlg() override;
  // Filled by the caller before DoModal.
  std::string logText;

 protected:
  void OnInitDialog() override;

 private:
  platform::ui::CLimitEdit edit_;
};
