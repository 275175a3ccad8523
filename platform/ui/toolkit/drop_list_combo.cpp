/*
 * Runs the open and closed states of a combo's list and works out its heights. Clicks, arrows,
 * Enter and Escape change the state, while the items and the selection stay in the bound dialog.
 * The font is measured before the list is fitted, because the fitted height is a multiple of the
 * item height. The screen rectangle must be current by then too, since the room is taken from it.
 */
#include "platform/ui/toolkit/drop_list_combo.h"

#include <algorithm>

#include "platform/ui/front_end.h"
#include "platform/ui/os_version.h"
#include "platform/ui/toolkit/sans_font.h"

namespace platform::ui {

namespace {
bool IsArrow(uint32_t key) {
  return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}
}  // namespace

FontSpec CDropListCombo::Font() {
  FontSpec font = SmallSansFont();
  font.pitchAndFamily = 0x24;  // swiss, and a pitch bit of its own
  return font;
}

bool CDropListCombo::Attach(Dialog& dialog, int id) {
  const Control* c = dialog.FindControl(id);
  if (!c || c->kind != ControlKind::kCombo) return false;
  dialog_ = &dialog;
  id_ = id;
  return true;
}

void CDropListCombo::MeasureFont() {
  // A height other than 0 marks the font as measured, so later calls keep both heights.
  if (itemHeight_ != 0) return;
  if (dialog_) dialog_->SetItemFont(id_, Font());
  itemHeight_ = CurrentFrontEnd().TextHeight(Font());
  const OsVersion os = HostOsVersion();
  if (os.platformId == VER_PLATFORM_WIN32s) {
    fieldHeight_ = itemHeight_ + kDialogFrameHeight + 1;
  } else if (os.platformId == VER_PLATFORM_WIN32_NT && os.major == 3) {
    fieldHeight_ = itemHeight_ + 2 * kDialogFrameHeight;
  } else {
    fieldHeight_ = itemHeight_;
  }
}

void CDropListCombo::FitList() {
  const Control* c = dialog_ ? dialog_->FindControl(id_) : nullptr;
  const int items = c ? static_cast<int>(c->items.size()) : 0;
  const Rect desktop = CurrentFrontEnd().DesktopRect();
  const int above = screenRect_.top - desktop.top;
  const int below = desktop.bottom - screenRect_.bottom;
  // One row more than the items, plus four frame heights, capped by the larger gap. With the
  // control at 500 to 520 on a desktop from 0 to 600, the gaps are 500 and 80, so the list may
  // take up to 500.
  const int wanted = (items + 1) * itemHeight_ + 4 * kDialogFrameHeight;
  droppedHeight_ = std::max(0, std::min(wanted, std::max(above, below)));
}

int CDropListCombo::AddItem(const std::string& text) {
  if (!dialog_) return -1;
  const int index = dialog_->AddItem(id_, text);
  MeasureFont();
  return index;
}

void CDropListCombo::ShowDropList(bool show) {
  MeasureFont();
  FitList();
  dropped_ = show;
}

void CDropListCombo::OnLButtonDown() {
  MeasureFont();
  FitList();
  dropped_ = !dropped_;  // a click opens a closed list and closes an open one
}

bool CDropListCombo::OnKeyDown(uint32_t key) {
  if (!IsArrow(key)) return true;
  if (!dropped_) {
    ShowDropList(true);
    return false;
  }
  // Open: the arrows move the selection through the list.
  const Control* c = dialog_ ? dialog_->FindControl(id_) : nullptr;
  if (!c || c->items.empty()) return true;
  const int last = static_cast<int>(c->items.size()) - 1;
  const int step = key == VK_UP || key == VK_LEFT ? -1 : 1;
  // With nothing selected, the first arrow picks item 0. The ends do not wrap: among 3 items, a
  // step down from 2 stays at 2.
  const int at = c->selection < 0 ? 0 : std::clamp(c->selection + step, 0, last);
  dialog_->SetSelection(id_, at);
  return true;
}

bool CDropListCombo::OnKeyUp(uint32_t key) {
  if (!dropped_ || (key != VK_RETURN && key != VK_ESCAPE)) return true;
  if (key == VK_ESCAPE) {
    ShowDropList(false);
    return false;
  }
  const int chosen = dialog_ ? dialog_->Selection(id_) : -1;
  ShowDropList(false);
  if (dialog_) {
    // Enter with nothing selected settles on index 0 before the owner is notified.
    dialog_->SetSelection(id_, chosen < 0 ? 0 : chosen);
    PostMessage(dialog_->hwnd(), WM_COMMAND,
                MakeCommandWParam(static_cast<uint32_t>(id_), CBN_SELENDOK), 0);
  }
  return false;
}

}  // namespace platform::ui
