/*
 * Keeps the toolkit's dialogs, texts and bitmap entries in constant tables. Templates and texts
 * are found by a linear search on their id. Templates and the bitmap module are handed out as
 * pointers into these tables, which callers must not free, while texts are handed out as copies.
 */
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/ui/toolkit/toolkit_resources.h"
#include "platform/ui/ui_codes.h"

namespace platform::ui {

namespace {

using K = ControlKind;

struct LangText {
  uint32_t id;
  const char* text;
};

// Each LSTR entry of the included list becomes an id and text pair, its name dropped. The macro is
// undefined at once, so that another inclusion can define it differently.
constexpr LangText kTexts[] = {
#define LSTR(id, name, text) {id, text},
#include "platform/ui/toolkit/toolkit_strings.inc"
#undef LSTR
};

const std::vector<DialogTemplate>& Templates() {
  // Built on the first call and never changed afterwards, which keeps the pointers from
  // FindDialogTemplate valid.
  static const std::vector<DialogTemplate> templates = {
      {.id = IDD_PROBLEM,
       .caption = "Tandry Problem",
       .controls = {{IDC_UNNAMED_1, K::kIcon, "", 1},
                    {IDC_UNNAMED_2, K::kStatic,
                     "Synchronization generated one or more messages. Please see the Tandry Log "
                     "for details."},
                    {IDOK, K::kButton, "OK"},
                    {IDC_VIEW_LOG, K::kButton, "&View Log"}},
       .foreground = true},
      {.id = IDD_INTERRUPTED,
       .caption = "Tandry Problem",
       .controls = {{IDC_UNNAMED_1, K::kIcon, "", 1},
                    {IDC_UNNAMED_2, K::kStatic,
                     "The Tandry operation was interrupted. Some of your data was NOT backed "
                     "up.\n\nFor details, click 'View Log' below."},
                    {IDOK, K::kButton, "OK"},
                    {IDC_VIEW_LOG, K::kButton, "&View Log"}},
       .systemModal = true,
       .foreground = true},
      {.id = IDD_PROGRESS,
       .caption = "Tandry Progress",
       .controls = {{IDC_UNNAMED_1, K::kStatic, "Status:"},
                    {IDC_PROGRESS_STATUS, K::kStatic, ""},
                    {IDC_UNNAMED_2, K::kStatic, "User:"},
                    {IDC_PROGRESS_USER, K::kStatic, ""},
                    {IDC_PROGRESS_LEFT, K::kPicture, ""},
                    {IDC_PROGRESS_MIDDLE, K::kPicture, ""},
                    {IDC_PROGRESS_RIGHT, K::kPicture, ""},
                    {IDCANCEL, K::kButton, "Cancel"},
                    {IDC_PROGRESS_BUTTON, K::kButton, ""}},
       .defaultButton = IDCANCEL},
  };
  return templates;
}

// The pictures are strips of equal frames: 2, 2 and 12 of them; the last
// one is the animation of the data on its way.
const ResourceModule kModule{{
    {IDB_PROGRESS_BUTTON, 32, 32, "cancel"},
    {IDB_PROGRESS_LEFT, 96, 48, "desktop"},
    {IDB_PROGRESS_MIDDLE, 96, 48, "handheld"},
    {IDB_PROGRESS_RIGHT, 576, 45, "transfer"},
}};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  const auto& all = Templates();
  auto it =
      std::find_if(all.begin(), all.end(), [id](const DialogTemplate& t) { return t.id == id; });
  return it == all.end() ? nullptr : &*it;
}

std::string ToolkitString(uint32_t id) {
  auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                         [id](const LangText& t) { return t.id == id; });
  // An unknown id gives the same result as an empty text, so callers cannot tell the two apart.
  return it == std::end(kTexts) ? std::string() : std::string(it->text);
}

// A frame's width follows from its strip: 576 pixels over 12 frames give 48, as do 96 over 2.
HInstance ToolkitModule() {
  return &kModule;
}

}  // namespace platform::ui
