// The handheld password prompt: one masked edit and OK, timed.
#pragma once

#include <string>

#include "platform/ui/toolkit/timed_dialog.h"

class CPasswordDlg : public platform::ui::CTimedPromptDialog {
 public:
  static constexpr int kTemplateId = 10023;
  static constexpr int kPasswordEdit = 10039;
  static constexpr int kPromptLabel = 10040;

  explicit CPasswordDlg(platform::Hwnd parent);
  ~CPasswordDlg() override;

  // What was typed, after OK.
  const std::string& password() const { return password_; }

 protected:
  void OnInitDialog() override;
  // Refuses a text longer than kMaxPasswordChars and stays open.
  void OnOK() override;

 private:
  std::string password_;
};
