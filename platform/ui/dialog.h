// The dialog model: a window with controls by id, run modally on the thread's
// message loop or opened modeless. What the user sees goes through the current
// front-end (front_end.h); what the user does comes back through Press,
// Escape and TypeText. Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/ui_codes.h"

namespace platform::ui {

class FrontEnd;

enum class DialogKind { kDialog, kMessageBox };

// Where and how a front-end places a dialog.
enum class Centring {
  kNone,       // the front-end's choice
  kOverOwner,  // over its owner when that is visible, else on the desktop
  kOnDesktop,
};
struct Placement {
  bool topmost = false;
  bool foreground = false;  // brought to the foreground when shown
  Centring centring = Centring::kNone;
  bool operator==(const Placement&) const = default;
};

class Dialog : public Window {
 public:
  // The template id names the dialog in records and prompts (0 for none).
  explicit Dialog(int templateId = 0, std::string caption = {});
  // Hides and destroys a dialog still open. A modal dialog must outlive its run.
  ~Dialog() override;

  // --- Controls. Adding an id that exists replaces that control.
  Control& AddControl(int id, ControlKind kind, std::string text = {});
  const Control* FindControl(int id) const;
  const std::vector<Control>& controls() const { return controls_; }

  // --- State. Setters answer false when no control has the id; a change made
  // while the dialog is open is passed to its front-end.
  const std::string& caption() const { return caption_; }
  void SetCaption(std::string caption);
  std::string ItemText(int id) const;
  bool SetItemText(int id, std::string text);
  bool IsChecked(int id) const;
  // Checking a radio clears the other radios of its group.
  bool SetCheck(int id, bool checked);
  // A radio's group: the unbroken run of radios around it in control order,
  // so any other control between two runs parts them. Empty for anything
  // but a radio.
  std::vector<int> RadioGroup(int id) const;
  bool SetItems(int id, std::vector<std::string> items);  // clears the selection
  // Appends an item, keeping the selection: its index, or -1 when no control has the id.
  int AddItem(int id, std::string text);
  int Selection(int id) const;           // -1 for none
  bool SetSelection(int id, int index);  // -1 clears; an index outside the items fails
  bool IsItemEnabled(int id) const;
  bool EnableItem(int id, bool enabled);
  bool IsItemVisible(int id) const;
  bool ShowItem(int id, bool visible);
  bool SetPicture(int id, const Picture& picture);
  bool SetButtonBitmaps(int id, const std::array<Bitmap, 4>& bitmaps);
  // A control's own font in place of the dialog's.
  bool SetItemFont(int id, const FontSpec& font);
  // A progress bar's range (low below high) and position, which is kept
  // within the range. False for anything but a progress bar or an empty range.
  bool SetProgressRange(int id, int low, int high);
  // An edit's limit on what the user types, in bytes (0: none); the text the
  // program sets is not cut. False for anything but an edit or a negative limit.
  bool LimitText(int id, int limit);
  bool SetProgressPosition(int id, int position);
  int ProgressPosition(int id) const;  // 0 for anything but a progress bar
  // The button that Enter (and an unscripted headless answer) presses; IDOK at first.
  int defaultButton() const { return defaultButton_; }
  void SetDefaultButton(int id);
  const Placement& placement() const { return placement_; }
  void SetPlacement(const Placement& placement);

  // --- Running.
  // Opens the dialog, calls OnInitDialog, shows it and dispatches the loop's
  // messages (MessageLoop::RunOnce, nesting freely) until EndDialog. Returns
  // the result given to EndDialog, or -1 when it could not open (already
  // open, no window) or a WM_QUIT arrived meanwhile (the quit stays queued
  // for the outer loop).
  int RunModal(Hwnd owner = 0);
  // Opens the dialog modeless: OnInitDialog, then shown; returns at once.
  // False when it could not open or ended itself in OnInitDialog.
  bool Open(Hwnd owner = 0);
  // Ends the dialog with a result: a modal run returns it once the current
  // message is handled; a modeless dialog closes at once.
  void EndDialog(int result);
  // Closes a modeless dialog; for a modal one this is EndDialog(IDCANCEL).
  void Close();
  bool isOpen() const { return open_; }
  bool isModal() const { return modal_; }
  Hwnd owner() const { return owner_; }
  int result() const { return result_; }

  // Dialog timers: WM_TIMER to this dialog, handled by OnTimer; killed when
  // it closes. SetTimer answers the id, or 0 while the dialog is not open.
  uint32_t SetTimer(uint32_t id, uint32_t periodMs);
  bool KillTimer(uint32_t id);

  // --- What the user does; front-ends call these.
  // A click on a visible, enabled button, check box or radio (a check box
  // toggles, a radio becomes its group's checked one): its command is posted
  // with BN_CLICKED. False, and nothing happens, for anything else.
  bool Press(int id);
  bool IsPressable(int id) const;
  // The Escape key: IDCANCEL is posted whatever buttons there are.
  bool Escape();
  // Selects an item of a visible, enabled list or combo: its command is
  // posted with LBN_SELCHANGE. False for anything else or an index outside.
  bool Select(int id, int index);
  // A double click: on a visible, enabled list's item (index) the item is
  // selected as Select does and LBN_DBLCLK posted; on a visible, enabled
  // button, check box or radio (index unused) it does what Press does and
  // posts BN_DOUBLECLICKED. A double click is the second click of a pair:
  // when the user's last action here was that first click (a front-end's
  // toolkit reports it as a click before it knows of the double click),
  // only the double click is posted. False, nothing posted, for anything else.
  bool DoubleClick(int id, int index = -1);
  // Replaces the text of a visible, enabled edit that is not read-only;
  // OnCommand hears EN_CHANGE at once. A text beyond the edit's limit is
  // refused whole with a beep.
  bool TypeText(int id, std::string text);
  // A mouse button pressed on the dialog itself, not on a control: posts
  // WM_LBUTTONDOWN or WM_RBUTTONDOWN to it.
  bool MouseDown(MouseButton button);
  // True while the dialog will end by itself (a running countdown), so that
  // an unattended front-end may leave it to do so.
  virtual bool EndsItself() const { return false; }

  // --- What a front-end shows besides the controls.
  DialogKind kind() const { return kind_; }
  int templateId() const { return templateId_; }
  // A box's prompt; a dialog keeps its texts in its controls.
  const std::string& text() const { return text_; }
  // A box's MB_ flags; a dialog uses only MB_SYSTEMMODAL.
  uint32_t flags() const { return flags_; }
  bool systemModal() const { return (flags_ & MB_SYSTEMMODAL) != 0; }

 protected:
  virtual void OnInitDialog() {}
  // A control's command. The default ends the dialog through OnOK for IDOK
  // and OnCancel for IDCANCEL and ignores the rest.
  virtual void OnCommand(int id, int code);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void OnTimer(uint32_t /*id*/) {}
  virtual void OnDestroy() {}
  // Derived procedures pass what they do not handle here.
  LResult WindowProc(uint32_t message, WParam wParam, LParam lParam) override;

  // Caption, controls, modality, foreground and default button of a template.
  void BuildFrom(const DialogTemplate& dialogTemplate);
  // A modal dialog that stopped ending itself asks its front-end for an
  // answer again once the message being handled is done.
  void WantAnswerAgain();

  void SetKind(DialogKind kind) { kind_ = kind; }
  void SetText(std::string text) { text_ = std::move(text); }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 private:
  bool Begin(Hwnd owner, bool modal);
  void Unlist();  // no longer open: off the open list, hidden by its front-end
  void Finish();  // Unlist, then destroy the window
  Control* Find(int id);
  void Changed(const Control* control);
  bool PostUserCommand(int id, uint32_t code);

  int templateId_;
  std::string caption_;
  std::string text_;
  DialogKind kind_ = DialogKind::kDialog;
  uint32_t flags_ = 0;
  std::vector<Control> controls_;
  int defaultButton_ = IDOK;
  Placement placement_;

  FrontEnd* frontEnd_ = nullptr;  // the one that showed it, until it closes
  Hwnd owner_ = 0;
  bool open_ = false;
  bool modal_ = false;
  bool ended_ = false;
  bool answerWanted_ = false;
  int result_ = 0;
  // The user's last action, when it was a click (index -1) or a selection:
  // what a double click that follows takes as its first click.
  struct Click {
    int id = 0;
    int index = -1;
  };
  std::optional<Click> lastClick_;
};

// The dialogs open now, in the order they opened (the last is on top).
const std::vector<Dialog*>& OpenDialogs();

}  // namespace platform::ui
