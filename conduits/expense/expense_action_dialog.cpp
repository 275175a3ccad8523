/*
 * Extends the shared action dialog with four bitmap buttons and a narrower set of choices. The
 * constructor adds the buttons; OnInitDialog then gives each its picture, writes the group caption
 * and disables both overwrite choices. OnCommand and WindowProc treat a few events specially and
 * leave the rest to the base class.
 */
#include "conduits/expense/expense_action_dialog.h"

#include "conduits/expense/expense_engine.h"
#include "conduits/expense/expense_text_ids.h"
#include "platform/text/format.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_codes.h"

using platform::ui::ControlKind;

namespace {

// Matched by index with kExpenseChoiceBitmaps, whose ids do not ascend: entry 2, button 409, takes
// bitmap 132, and entry 3, button 410, takes 131. Reorder both arrays together.
constexpr std::array<int, 4> kBitmapButtons = {
    IDC_EXPENSE_BITMAP_SYNCHRONIZE, IDC_EXPENSE_BITMAP_DESKTOP_OVERWRITES,
    IDC_EXPENSE_BITMAP_HANDHELD_OVERWRITES, IDC_EXPENSE_BITMAP_DO_NOTHING};

constexpr std::array<int, 4> kChoiceControls = {
    IDC_ACTION_SYNCHRONIZE, IDC_ACTION_DESKTOP_OVERWRITES, IDC_ACTION_HANDHELD_OVERWRITES,
    IDC_ACTION_DO_NOTHING};

// What the expense conduit cannot do: overwrite either side.
constexpr std::array<int, 4> kDisabled = {
    IDC_ACTION_DESKTOP_OVERWRITES, IDC_EXPENSE_BITMAP_DESKTOP_OVERWRITES,
    IDC_ACTION_HANDHELD_OVERWRITES, IDC_EXPENSE_BITMAP_HANDHELD_OVERWRITES};

constexpr int kBitmapSize = 32;
const platform::ui::ResourceModule kModule{{
    {kExpenseChoiceBitmaps[0], kBitmapSize, kBitmapSize, "sync"},
    {kExpenseChoiceBitmaps[1], kBitmapSize, kBitmapSize, "desktop-overwrites"},
    {kExpenseChoiceBitmaps[2], kBitmapSize, kBitmapSize, "handheld-overwrites"},
    {kExpenseChoiceBitmaps[3], kBitmapSize, kBitmapSize, "do-nothing"},
}};

bool IsChoiceControl(int id) {
  for (int control : kChoiceControls) {
    if (control == id) return true;
  }
  return false;
}

}  // namespace

platform::ui::HInstance ExpenseConduitModule() {
  return &kModule;
}

CExpenseActionDlg::CExpenseActionDlg(platform::Hwnd parent) : CTandryActionDlg(parent) {
  for (int id : kBitmapButtons) AddControl(id, ControlKind::kButton);
}

CExpenseActionDlg::~CExpenseActionDlg() = default;

void CExpenseActionDlg::OnInitDialog() {
  CTandryActionDlg::OnInitDialog();
  for (size_t i = 0; i < kBitmapButtons.size(); ++i) {
    bitmapButtons_[i].Attach(*this, kBitmapButtons[i]);
    bitmapButtons_[i].LoadBitmaps(ExpenseConduitModule(), kExpenseChoiceBitmaps[i]);
  }
  // A text that is not found becomes an empty format, so no null pointer reaches the formatter.
  const char* nameText = ExpenseOwnTexts().Find(expense_text::kName);
  SetItemText(IDC_ACTION_GROUP,
              platform::FormatPositional(nameText ? nameText : "", {conduitName()}));
  for (int id : kDisabled) EnableItem(id, false);
}

void CExpenseActionDlg::OnCommand(int id, int code) {
  // The base gets the double click as a plain click first, so it has handled the choice before
  // OnOK runs. The bitmap buttons are not in kChoiceControls, so their double clicks take the
  // ordinary path below.
  if (code == platform::ui::BN_DOUBLECLICKED && IsChoiceControl(id)) {
    CTandryActionDlg::OnCommand(id, platform::ui::BN_CLICKED);
    OnOK();
    return;
  }
  if (id == IDC_EXPENSE_HELP_COMMAND) {
    CTandryActionDlg::OnCommand(IDC_ACTION_HELP, code);
    return;
  }
  CTandryActionDlg::OnCommand(id, code);
}

platform::LResult CExpenseActionDlg::WindowProc(uint32_t message, platform::WParam wParam,
                                                platform::LParam lParam) {
  // The buttons react to the new colours first; the message still goes on to the base.
  if (message == platform::ui::WM_SYSCOLORCHANGE) {
    for (auto& button : bitmapButtons_) button.OnSysColorChange();
  }
  return CTandryActionDlg::WindowProc(message, wParam, lParam);
}
