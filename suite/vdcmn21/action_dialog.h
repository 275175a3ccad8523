// The conduits' action dialog: what a conduit is to do at the next
// synchronisations, one of four choices, and whether that becomes its
// default. The caller sets the conduit's name and the choice, runs it
// modally and reads both back after OK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/dialog.h"
#include "suite/vdcmn21/vdcmn21.h"

enum : int {
  IDD_TANDRY_ACTION = 399,
  IDC_ACTION_GROUP = 403,  // shows the conduit's name
  IDC_ACTION_SYNCHRONIZE = 404,
  IDC_ACTION_DESKTOP_OVERWRITES = 405,
  IDC_ACTION_HANDHELD_OVERWRITES = 406,
  IDC_ACTION_DO_NOTHING = 407,
  IDC_ACTION_SET_AS_DEFAULT = 411,
  IDC_ACTION_HELP = 57670,
};

// The help context of the dialog, for the Help button and the help key.
inline constexpr uint32_t kActionDialogHelpContext = 0x20000 + IDD_TANDRY_ACTION;
// The help key's message to a dialog.
inline constexpr uint32_t kActionDialogHelpMessage = 0x0053;

class VDCMN21_API CTandryActionDlg : public platform::ui::Dialog {
 public:
  // The choices, as ConduitAction numbers them.
  enum Choice : int32_t {
    kSynchronize = 0,
    kDesktopOverwrites = 1,
    kHandheldOverwrites = 2,
    kDoNothing = 3,
  };

  explicit CTandryActionDlg(platform::Hwnd parent = 0);
  ~CTandryActionDlg() override;

  void SetConduitName(std::string name) { conduitName_ = std::move(name); }
  const std::string& conduitName() const { return conduitName_; }
  // A value outside the four choices leaves no choice marked; OK then keeps it.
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
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  void ShowChoice(int32_t choice);
  void Help();

  platform::Hwnd parent_;
  std::string conduitName_;
  int32_t choice_ = -1;
  bool setAsDefault_ = false;
  int32_t shownChoice_ = -1;  // what the radio group shows while open
  std::function<void(uint32_t)> help_;
};
