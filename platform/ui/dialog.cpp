/*
 * Keeps a dialog's controls and runs it on the thread's message loop, modal or modeless. Begin
 * creates the window, lets OnInitDialog fill it, then lists it and shows it through the front-end;
 * Finish undoes this. Press, Select and their like check that the action is possible, update the
 * control and post kUserCommand, which WindowProc passes to OnCommand, from where EndDialog can be
 * reached. Changes made while the dialog is open go to the front-end through Changed. The flags
 * open_, ended_ and modal_ decide what each step may still do.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include "platform/ui/front_end.h"
#include "platform/ui/message_box.h"

namespace platform::ui {

namespace {

// Private to the dialog class: a user's action, posted so that it arrives
// through the loop like input does. wParam is the command's wParam.
constexpr uint32_t kUserCommand = WM_USER + 0x3F0;

constexpr const char* kDialogClass = "#32770";

std::vector<Dialog*>& OpenList() {
  static std::vector<Dialog*> list;
  return list;
}

bool IsButton(const Control& c) {
  return c.kind == ControlKind::kButton || c.kind == ControlKind::kCheckBox ||
         c.kind == ControlKind::kRadio;
}

}  // namespace

const std::vector<Dialog*>& OpenDialogs() {
  return OpenList();
}

Dialog::Dialog(int templateId, std::string caption)
    : templateId_(templateId), caption_(std::move(caption)) {}

Dialog::~Dialog() {
  // The open list holds plain pointers, so a dialog still open must leave it before the object
  // goes away.
  if (open_) {
    ended_ = true;
    Finish();
  }
  Destroy();
}

Control& Dialog::AddControl(int id, ControlKind kind, std::string text) {
  Control fresh;
  fresh.id = id;
  fresh.kind = kind;
  fresh.text = std::move(text);
  // The replacement takes the old control's place in the order, which radio groups and group boxes
  // depend on.
  if (Control* existing = Find(id)) {
    *existing = std::move(fresh);
    Changed(existing);
    return *existing;
  }
  // Growing the vector can move the controls, so references and pointers obtained earlier may not
  // be used after adding a new id.
  controls_.push_back(std::move(fresh));
  Changed(&controls_.back());
  return controls_.back();
}

const Control* Dialog::FindControl(int id) const {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [id](const Control& c) { return c.id == id; });
  return it == controls_.end() ? nullptr : &*it;
}

Control* Dialog::Find(int id) {
  return const_cast<Control*>(FindControl(id));
}

// A null control means that the dialog itself changed, such as its caption or placement. Until
// Begin sets open_ nothing is reported; the front-end then gets the finished state with
// DialogShown.
void Dialog::Changed(const Control* control) {
  if (open_ && frontEnd_) frontEnd_->DialogChanged(*this, control);
}

void Dialog::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed(nullptr);
}

std::string Dialog::ItemText(int id) const {
  const Control* c = FindControl(id);
  return c ? c->text : std::string();
}

bool Dialog::SetItemText(int id, std::string text) {
  Control* c = Find(id);
  if (!c) return false;
  c->text = std::move(text);
  Changed(c);
  return true;
}

bool Dialog::IsChecked(int id) const {
  const Control* c = FindControl(id);
  return c && c->checked;
}

bool Dialog::SetCheck(int id, bool checked) {
  Control* c = Find(id);
  if (!c) return false;
  if (checked && c->kind == ControlKind::kRadio) {
    // The others are cleared first, so the front-end does not hear of two checked radios in
    // between.
    for (int other : RadioGroup(id)) {
      Control* o = Find(other);
      if (other == id || !o->checked) continue;
      o->checked = false;
      Changed(o);
    }
  }
  c->checked = checked;
  Changed(c);
  return true;
}

std::vector<int> Dialog::RadioGroup(int id) const {
  const auto isRadio = [](const Control& c) { return c.kind == ControlKind::kRadio; };
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [id](const Control& c) { return c.id == id; });
  if (it == controls_.end() || !isRadio(*it)) return {};
  // Walks back to the start of the run, then collects forward. With radios 1 and 2, a button 3 and
  // a radio 4, the group of 2 is {1, 2} and that of 4 is {4}.
  auto first = it;
  while (first != controls_.begin() && isRadio(*(first - 1))) --first;
  std::vector<int> group;
  for (auto c = first; c != controls_.end() && isRadio(*c); ++c) group.push_back(c->id);
  return group;
}

bool Dialog::SetItems(int id, std::vector<std::string> items) {
  Control* c = Find(id);
  if (!c) return false;
  c->items = std::move(items);
  // The old index could point outside the new items or at a different one.
  c->selection = -1;
  Changed(c);
  return true;
}

int Dialog::AddItem(int id, std::string text) {
  Control* c = Find(id);
  if (!c) return -1;
  c->items.push_back(std::move(text));
  Changed(c);
  return static_cast<int>(c->items.size()) - 1;
}

int Dialog::Selection(int id) const {
  const Control* c = FindControl(id);
  return c ? c->selection : -1;
}

bool Dialog::SetSelection(int id, int index) {
  Control* c = Find(id);
  if (!c || index < -1 || index >= static_cast<int>(c->items.size())) return false;
  c->selection = index;
  Changed(c);
  return true;
}

bool Dialog::IsItemEnabled(int id) const {
  const Control* c = FindControl(id);
  return c && c->enabled;
}

bool Dialog::EnableItem(int id, bool enabled) {
  Control* c = Find(id);
  if (!c) return false;
  c->enabled = enabled;
  Changed(c);
  return true;
}

bool Dialog::IsItemVisible(int id) const {
  const Control* c = FindControl(id);
  return c && c->visible;
}

bool Dialog::ShowItem(int id, bool visible) {
  Control* c = Find(id);
  if (!c) return false;
  c->visible = visible;
  Changed(c);
  return true;
}

bool Dialog::SetPicture(int id, const Picture& picture) {
  Control* c = Find(id);
  if (!c) return false;
  c->picture = picture;
  Changed(c);
  return true;
}

bool Dialog::SetButtonBitmaps(int id, const std::array<Bitmap, 4>& bitmaps) {
  Control* c = Find(id);
  if (!c) return false;
  c->bitmaps = bitmaps;
  Changed(c);
  return true;
}

bool Dialog::SetItemFont(int id, const FontSpec& font) {
  Control* c = Find(id);
  if (!c) return false;
  c->font = font;
  Changed(c);
  return true;
}

bool Dialog::SetProgressRange(int id, int low, int high) {
  Control* c = Find(id);
  if (!c || c->kind != ControlKind::kProgress || low >= high) return false;
  c->low = low;
  c->high = high;
  // Keeps the position inside the new range: at 80 in 0..100, a change to 0..50 moves it to 50.
  c->position = std::clamp(c->position, low, high);
  Changed(c);
  return true;
}

bool Dialog::LimitText(int id, int limit) {
  Control* c = Find(id);
  if (!c || c->kind != ControlKind::kEdit || limit < 0) return false;
  c->limit = limit;
  Changed(c);
  return true;
}

bool Dialog::SetProgressPosition(int id, int position) {
  Control* c = Find(id);
  if (!c || c->kind != ControlKind::kProgress) return false;
  c->position = std::clamp(position, c->low, c->high);
  Changed(c);
  return true;
}

int Dialog::ProgressPosition(int id) const {
  const Control* c = FindControl(id);
  return c && c->kind == ControlKind::kProgress ? c->position : 0;
}

void Dialog::SetPlacement(const Placement& placement) {
  placement_ = placement;
  Changed(nullptr);
}

// Controls are added or replaced by id; those already in the dialog whose ids the template lacks
// stay.
void Dialog::BuildFrom(const DialogTemplate& t) {
  SetCaption(t.caption);
  for (const TemplateControl& tc : t.controls) {
    Control& c = AddControl(tc.id, tc.kind, tc.text);
    c.iconId = tc.iconId;
    c.multiline = tc.multiline;
    c.readOnly = tc.readOnly;
  }
  if (t.systemModal) {
    flags_ |= MB_SYSTEMMODAL;
  } else {
    // Clears just this bit, leaving other flags as they are.
    flags_ &= ~uint32_t{MB_SYSTEMMODAL};
  }
  placement_.foreground = t.foreground;
  SetDefaultButton(t.defaultButton);
}

void Dialog::WantAnswerAgain() {
  if (open_ && modal_ && !ended_) answerWanted_ = true;
}

void Dialog::SetDefaultButton(int id) {
  defaultButton_ = id;
  // The id is kept even when no control has it yet, so it can be set before the control is added.
  if (const Control* c = FindControl(id)) Changed(c);
}

bool Dialog::Begin(Hwnd owner, bool modal) {
  // The open_ test comes first, so a second start fails without touching the running dialog's
  // window or state.
  if (open_ || Create(kDialogClass, caption_) == 0) return false;
  owner_ = owner;
  modal_ = modal;
  ended_ = false;
  result_ = 0;
  lastClick_.reset();
  OnInitDialog();
  // A modal dialog that ended itself in OnInitDialog passes on: it is shown, RunModal skips its
  // loop, and the result given to EndDialog is returned instead of -1.
  if (!IsWindow(hwnd()) || (ended_ && !modal_)) {  // gave up while starting
    Destroy();
    modal_ = false;
    return false;
  }
  // Shown only now, so that the front-end sees what OnInitDialog made.
  frontEnd_ = &CurrentFrontEnd();
  // Open and listed before DialogShown, so that a front-end may answer from inside that call;
  // Press and the others refuse while open_ is false.
  open_ = true;
  OpenList().push_back(this);
  frontEnd_->DialogShown(*this);
  return true;
}

void Dialog::Unlist() {
  // Makes a repeated call harmless, as when WM_DESTROY arrives after Finish has already unlisted
  // the dialog; the front-end hears DialogHidden once per showing.
  if (!open_) return;
  open_ = false;
  auto& list = OpenList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  FrontEnd* frontEnd = frontEnd_;
  frontEnd_ = nullptr;
  if (frontEnd) frontEnd->DialogHidden(*this, result_);
}

void Dialog::Finish() {
  // Unlisting first means the front-end is told while the window still exists, and WM_DESTROY
  // finds open_ false and leaves result_ alone.
  Unlist();
  Destroy();
}

int Dialog::RunModal(Hwnd owner) {
  if (!Begin(owner, true)) return -1;
  MessageLoop& loop = MessageLoop::Current();
  answerWanted_ = true;
  while (!ended_) {
    if (answerWanted_) {
      // Cleared before the call, so that a request made during AnswerWanted is kept for the next
      // turn. The loop then checks ended_ again before it waits, since the front-end may have
      // ended the dialog.
      answerWanted_ = false;
      frontEnd_->AnswerWanted(*this);
      continue;
    }
    if (!loop.RunOnce(-1)) {
      result_ = -1;
      ended_ = true;
    }
  }
  // Copied before Finish, which calls out to the front-end.
  const int result = result_;
  Finish();
  modal_ = false;
  return result;
}

bool Dialog::Open(Hwnd owner) {
  return Begin(owner, false);
}

void Dialog::EndDialog(int result) {
  // The first result stands; later calls change nothing.
  if (!IsWindow(hwnd()) || ended_) return;
  result_ = result;
  ended_ = true;
  // A modal dialog is left open here: RunModal sees ended_ and does the closing itself.
  if (!modal_) Finish();
}

void Dialog::Close() {
  if (modal_) {
    EndDialog(IDCANCEL);
    return;
  }
  if (!open_) return;
  // A modeless close skips OnCancel and sets no result, so DialogHidden gets the 0 from Begin
  // unless something else changed it.
  ended_ = true;
  Finish();
}

uint32_t Dialog::SetTimer(uint32_t id, uint32_t periodMs) {
  // Tests the window rather than open_, so OnInitDialog can already start timers.
  if (!IsWindow(hwnd())) return 0;
  return MessageLoop::Current().SetTimer(hwnd(), id, periodMs);
}

bool Dialog::KillTimer(uint32_t id) {
  return IsWindow(hwnd()) && MessageLoop::Current().KillTimer(hwnd(), id);
}

bool Dialog::IsPressable(int id) const {
  const Control* c = FindControl(id);
  return c && IsButton(*c) && c->enabled && c->visible;
}

bool Dialog::PostUserCommand(int id, uint32_t code) {
  return MessageLoop::Current().Post(hwnd(), kUserCommand,
                                     MakeCommandWParam(static_cast<uint32_t>(id), code));
}

bool Dialog::Press(int id) {
  if (!open_ || ended_ || !IsPressable(id)) return false;
  Control* c = Find(id);
  // The check state changes at once while the command waits in the queue, so OnCommand reads the
  // new state.
  if (c->kind == ControlKind::kCheckBox) SetCheck(id, !c->checked);
  if (c->kind == ControlKind::kRadio) SetCheck(id, true);
  lastClick_ = Click{id, -1};
  return PostUserCommand(id, BN_CLICKED);
}

bool Dialog::Escape() {
  if (!open_ || ended_) return false;
  lastClick_.reset();
  return PostUserCommand(IDCANCEL, BN_CLICKED);
}

bool Dialog::Select(int id, int index) {
  const Control* c = FindControl(id);
  // Unlike SetSelection, an index of -1 is refused: a user's choice has to name an item.
  if (!open_ || ended_ || !c || (c->kind != ControlKind::kList && c->kind != ControlKind::kCombo) ||
      !c->enabled || !c->visible || index < 0 || index >= static_cast<int>(c->items.size())) {
    return false;
  }
  SetSelection(id, index);
  lastClick_ = Click{id, index};
  return PostUserCommand(id, LBN_SELCHANGE);
}

bool Dialog::DoubleClick(int id, int index) {
  const Control* c = FindControl(id);
  if (!open_ || ended_ || !c) return false;
  const bool list = c->kind == ControlKind::kList;
  if (list) {
    if (!c->enabled || !c->visible || index < 0 || index >= static_cast<int>(c->items.size()))
      return false;
  } else if (!IsPressable(id)) {
    return false;
  } else {
    // Matches the -1 that Press records in lastClick_, whatever index the caller passed.
    index = -1;
  }
  // Press(5) followed by DoubleClick(5) posts one BN_CLICKED and one BN_DOUBLECLICKED.
  // DoubleClick(5) alone does the missing Press first and posts the same two, so a check box
  // toggles once either way.
  const bool firstClickGiven = lastClick_ && lastClick_->id == id && lastClick_->index == index;
  if (!firstClickGiven && !(list ? Select(id, index) : Press(id))) return false;
  lastClick_.reset();  // a third click starts a new pair
  return PostUserCommand(id, list ? LBN_DBLCLK : BN_DOUBLECLICKED);
}

bool Dialog::TypeText(int id, std::string text) {
  Control* c = Find(id);
  if (!open_ || ended_ || !c || c->kind != ControlKind::kEdit || !c->enabled || !c->visible ||
      c->readOnly) {
    return false;
  }
  // Counts bytes, not characters: with a limit of 3, "host" is refused and the old text stays.
  if (c->limit > 0 && text.size() > static_cast<size_t>(c->limit)) {
    MessageBeep(0);
    return false;
  }
  lastClick_.reset();
  SetItemText(id, std::move(text));
  // Called directly, not posted, so the handler has run when TypeText returns; the text is stored
  // first so that it reads the new one.
  OnCommand(id, EN_CHANGE);
  return true;
}

// WindowProc here does nothing with these messages; a derived procedure has to handle them.
bool Dialog::MouseDown(MouseButton button) {
  if (!open_ || ended_) return false;
  lastClick_.reset();
  return MessageLoop::Current().Post(
      hwnd(), button == MouseButton::kLeft ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
}

// The code is ignored, so any notification from IDOK or IDCANCEL counts, not just a click.
void Dialog::OnCommand(int id, int /*code*/) {
  if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

LResult Dialog::WindowProc(uint32_t message, WParam wParam, LParam /*lParam*/) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(static_cast<int>(CommandId(wParam)), static_cast<int>(CommandCode(wParam)));
      return 0;
    case kUserCommand:
      if (!open_ || ended_) return 0;  // answered twice: the first one ended it
      OnCommand(static_cast<int>(CommandId(wParam)), static_cast<int>(CommandCode(wParam)));
      // A command that left the modal dialog open makes RunModal ask for another answer. The
      // members are read after OnCommand, so a handler must not delete the dialog.
      if (open_ && modal_ && !ended_) answerWanted_ = true;
      return 0;
    case WM_CLOSE:
      OnCommand(IDCANCEL, BN_CLICKED);
      return 0;
    case WM_TIMER:
      OnTimer(static_cast<uint32_t>(wParam));
      return 0;
    case WM_DESTROY:
      // Destroyed from outside: a modal run stops with -1, a modeless
      // dialog closes.
      if (open_ && !ended_) {
        result_ = -1;
        ended_ = true;
      }
      // A modal dialog stays listed until RunModal notices ended_ and calls Finish.
      if (!modal_) Unlist();
      OnDestroy();
      return 0;
    default:
      return 0;
  }
}

}  // namespace platform::ui
