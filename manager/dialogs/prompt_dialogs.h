// The prompts the session shows about accounts and about where an operation
// runs (timed), the two profile questions (not timed) and the About box.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/graphics.h"
#include "platform/ui/toolkit/timed_dialog.h"

enum : int {
  IDD_CREATE_ACCOUNT = 159,              // "Create a new account on this PC?"
  IDD_CREATE_ACCOUNT_NOT_CAPABLE = 163,  // network set up on the handheld, PC not network-capable
  IDD_DUPLICATE_USER = 164,
  IDD_PROFILE_WARNING = 10006,
  IDD_MAKE_PRIMARY_PC = 10009,
  IDD_ABOUT = 10011,
  IDD_PROFILE_INSTALL = 10025,
  IDD_CREATE_ACCOUNT_NETWORK_OFF = 20036,  // network set up on the handheld, 'Network' off here
  IDD_NO_PRIMARY_PC = 20037,
  IDD_RELAY_PROMPT = 20038,

  IDC_RELAY_TO_PRIMARY = 110,
  IDC_LOCAL_OPERATION = 111,
  IDC_DUPLICATE_TEXT_1 = 1044,
  IDC_DUPLICATE_TEXT_2 = 1043,
  IDC_NO_PRIMARY_TEXT = 10051,
  IDC_RELAY_TEXT = 11054,
  IDC_DONT_ASK_AGAIN = 10040,
  IDC_WARNING_ICON = 10041,
  IDC_ABOUT_TITLE = 10034,
  IDC_ABOUT_NOTICE = 10036,
};

// The duplicate notice's texts are each made in a buffer of this many
// characters, its terminating zero included.
inline constexpr size_t kDuplicateTextBuffer = 1024;

// A timed prompt made from one of the templates above, with nothing of its
// own: 159, 163, 20036 and 10009.
class CPromptDlg : public platform::ui::CTimedPromptDialog {
 public:
  CPromptDlg(int templateId, platform::Hwnd parent);
  ~CPromptDlg() override;
};

class CDuplicateUserDlg : public platform::ui::CTimedPromptDialog {
 public:
  CDuplicateUserDlg(std::string userName, platform::Hwnd parent);
  ~CDuplicateUserDlg() override;

 protected:
  void OnInitDialog() override;

 private:
  std::string userName_;
};

// Answers IDC_RELAY_TO_PRIMARY, IDC_LOCAL_OPERATION, IDCANCEL or IDTIMEOUT.
class CRelayPromptDlg : public platform::ui::CTimedPromptDialog {
 public:
  CRelayPromptDlg(std::string hostName, platform::Hwnd parent);
  ~CRelayPromptDlg() override;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  // No help.
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  std::string hostName_;
};

// Answers IDOK (local operation), IDCANCEL or IDTIMEOUT.
class CNoPrimaryPCDlg : public platform::ui::CTimedPromptDialog {
 public:
  CNoPrimaryPCDlg(std::string hostName, platform::Hwnd parent);
  ~CNoPrimaryPCDlg() override;

 protected:
  void OnInitDialog() override;
  // No help.
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  std::string hostName_;
};

// Not timed: IDOK (Yes) or IDCANCEL (No), with the check box.
class CProfileInstallDlg : public platform::ui::Dialog {
 public:
  explicit CProfileInstallDlg(platform::Hwnd parent);
  ~CProfileInstallDlg() override;
  int DoModal();
  bool dontAskAgain() const { return dontAskAgain_; }

 protected:
  void OnOK() override;

 private:
  platform::Hwnd parent_;
  bool dontAskAgain_ = false;
};

// Not timed: IDOK (Continue) or IDCANCEL.
class CProfileWarningDlg : public platform::ui::Dialog {
 public:
  explicit CProfileWarningDlg(platform::Hwnd parent);
  ~CProfileWarningDlg() override;
  int DoModal();

 protected:
  void OnInitDialog() override;

 private:
  platform::Hwnd parent_;
};

// The dialog model draws every control in the dialog's font; the About box
// keeps the fonts it gives its two texts here, for a front-end to use.
class CAboutDlg : public platform::ui::Dialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;
  int DoModal();

  // Set when it opens; the title has none while it keeps the dialog's font.
  const std::optional<platform::ui::FontSpec>& noticeFont() const { return noticeFont_; }
  const std::optional<platform::ui::FontSpec>& titleFont() const { return titleFont_; }

 protected:
  void OnInitDialog() override;

 private:
  std::optional<platform::ui::FontSpec> noticeFont_;
  std::optional<platform::ui::FontSpec> titleFont_;
};
