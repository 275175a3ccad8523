// The frame of the conduits' choice dialogs: a group of boxes of which the
// one pressed shows marked, a "Set As Default" box, and help from a button
// and the help key. The caller sets the conduit's name and the choice, runs
// it modally and reads the choice and the default box back after OK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

class VDCMN21_API CChoiceDlg : public platform::ui::Dialog {
 public:
  struct Layout {
    std::vector<int> choiceControls;  // the boxes, by choice
    int setAsDefaultControl = 0;
    int helpControl = 0;       // 0: no help button
    uint32_t helpMessage = 0;  // the help key's message; 0: not answered
    uint32_t helpContext = 0;
  };

  ~CChoiceDlg() override;

  void SetConduitName(std::string name) { conduitName_ = std::move(name); }
  const std::string& conduitName() const { return conduitName_; }
  // A value other than the choices leaves none marked; OK then keeps it.
  void SetChoice(int32_t choice) { choice_ = choice; }
  int32_t choice() const { return choice_; }
  void SetSetAsDefault(bool on) { setAsDefault_ = on; }
  bool setAsDefault() const { return setAsDefault_; }
  // Who opens the help; without one, help does nothing.
  void SetHelpHandler(std::function<void(uint32_t context)> handler) { help_ = std::move(handler); }

  // The modal run over the parent given at construction: IDOK or IDCANCEL
  // (or -1 when it could not open). The members hold the user's answer
  // only after IDOK.
  int DoModal();

 protected:
  CChoiceDlg(int templateId, std::string caption, platform::Hwnd parent, Layout layout,
             int32_t choice);

  // Marks the choice and the default box; a dialog's own set-up comes first.
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

  // The choice a control's box stands for; -1 for any other control.
  int32_t ChoiceOf(int control) const;

 private:
  void ShowChoice(int32_t choice);
  void Help();

  Layout layout_;
  platform::Hwnd parent_;
  std::string conduitName_;
  int32_t choice_;
  bool setAsDefault_ = false;
  int32_t shownChoice_ = -1;  // what the group shows while open
  std::function<void(uint32_t)> help_;
};
