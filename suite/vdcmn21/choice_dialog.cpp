/*
 * Runs a group of boxes of which one at a time is marked. While the dialog is open, presses change
 * only the controls and shownChoice_; OnOK alone carries them into choice_ and setAsDefault_, so
 * Cancel leaves the caller's values as they were.
 */
#include "suite/vdcmn21/choice_dialog.h"

CChoiceDlg::CChoiceDlg(int templateId, std::string caption, platform::Hwnd parent, Layout layout,
                       int32_t choice)
    : Dialog(templateId, std::move(caption)),
      layout_(std::move(layout)),
      parent_(parent),
      choice_(choice) {}

CChoiceDlg::~CChoiceDlg() = default;

int CChoiceDlg::DoModal() {
  return RunModal(parent_);
}

int32_t CChoiceDlg::ChoiceOf(int control) const {
  for (size_t i = 0; i < layout_.choiceControls.size(); ++i) {
    if (layout_.choiceControls[i] == control) return static_cast<int32_t>(i);
  }
  return -1;
}

void CChoiceDlg::OnInitDialog() {
  ShowChoice(choice_);
  SetCheck(layout_.setAsDefaultControl, setAsDefault_);
}

void CChoiceDlg::ShowChoice(int32_t choice) {
  shownChoice_ = choice;
  // Every box is written, not just the pressed one, so the earlier mark goes away.
  for (size_t i = 0; i < layout_.choiceControls.size(); ++i) {
    SetCheck(layout_.choiceControls[i], static_cast<int32_t>(i) == choice);
  }
}

void CChoiceDlg::OnCommand(int id, int code) {
  if (const int32_t choice = ChoiceOf(id); choice >= 0) {
    // A press toggles the box; the group always shows exactly the one pressed.
    ShowChoice(choice);
    return;
  }
  // Zero stands for no help button; without the first test a command with id 0 would open help.
  if (layout_.helpControl != 0 && id == layout_.helpControl) {
    Help();
    return;
  }
  Dialog::OnCommand(id, code);
}

void CChoiceDlg::OnOK() {
  // With four boxes and a preset choice of 7, shownChoice_ is still 7 if no box was pressed; it
  // fails the range test and choice_ stays 7.
  if (shownChoice_ >= 0 && shownChoice_ < static_cast<int32_t>(layout_.choiceControls.size()))
    choice_ = shownChoice_;
  setAsDefault_ = IsChecked(layout_.setAsDefaultControl);
  Dialog::OnOK();
}

platform::LResult CChoiceDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                         platform::LParam lParam) {
  if (layout_.helpMessage != 0 && message == layout_.helpMessage) {
    Help();
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CChoiceDlg::Help() {
  if (help_) help_(layout_.helpContext);
}
