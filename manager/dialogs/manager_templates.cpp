/*
 * Looks up dialog templates by id and supplies the font they are drawn in. The templates sit in
 * one constant table, built at the first lookup and searched from its start. A dialog class builds
 * its controls from the entry it finds, then puts names, icons and other run-time texts into the
 * controls left blank here. The control ids therefore have to agree with those the dialog classes
 * address.
 */
#include "manager/dialogs/manager_templates.h"

#include <algorithm>
#include <vector>

#include "manager/dialogs/log_dialogs.h"
#include "manager/dialogs/prompt_dialogs.h"
#include "manager/dialogs/users_dialog.h"
#include "platform/ui/ui_codes.h"

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDCANCEL;
using platform::ui::IDOK;

namespace {

using K = ControlKind;

// Shared by the six templates about accounts, the Primary PC and the relay, so a change here
// alters the caption of each of them.
constexpr const char* kNetworkCaption = "Network Tandry";

// Builds the table on the first call and hands out the same one afterwards. As a local static it
// is initialised once even when two threads call together, and it does not depend on the start-up
// order of globals elsewhere. Being const, it never grows or moves its entries, so pointers to
// them stay good until the program exits.
const std::vector<DialogTemplate>& Templates() {
  // A control gives its id, kind and text, then an icon id where it has one; the log edits write 0
  // there to reach the two flags after it. An empty text may be filled at opening, as
  // CRelayPromptDlg does with IDC_RELAY_TEXT. The IDC_FIXED ids recur from template to template,
  // so they tell controls apart only within one dialog. Code sees a button's id and not its label:
  // "&Yes" is IDOK, "&No" is IDCANCEL. The relay prompt has no IDOK button and names its default
  // button itself.
  static const std::vector<DialogTemplate> templates = {
      {.id = IDD_USERS,
       .controls = {{IDOK, K::kButton, "OK"},
                    {IDC_USERS_NEW, K::kButton, "&New..."},
                    {IDC_USERS_DELETE, K::kButton, "&Delete..."},
                    {IDC_USERS_RENAME, K::kButton, "R&ename..."},
                    {IDC_USERS_FORM, K::kButton, ""},
                    {IDC_HELP_BUTTON, K::kButton, "&Help"},
                    {IDC_USERS_LABEL, K::kStatic, ""},
                    {IDC_USERS_LIST, K::kList, ""},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_NEW_NAME,
       .controls = {{IDC_NEW_NAME_LABEL, K::kStatic, ""},
                    {IDC_NEW_NAME_EDIT, K::kEdit, ""},
                    {IDOK, K::kButton, "OK"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_DUPLICATE_USER,
       .caption = "Tandry Manager",
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_DUPLICATE_TEXT_1, K::kStatic, ""},
                    {IDC_DUPLICATE_TEXT_2, K::kStatic, ""},
                    {IDOK, K::kButton, "OK"}}},
      {.id = IDD_CREATE_ACCOUNT,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_FIXED_2, K::kStatic, "Create a new account on this PC?"},
                    {IDOK, K::kButton, "OK"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_CREATE_ACCOUNT_NOT_CAPABLE,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_FIXED_2, K::kStatic,
                     "Your handheld is set up for network Tandry operations, but this PC cannot "
                     "take part in them and its 'Network' option is off.\n\nClick OK to create a "
                     "new account on this PC and perform a local Tandry operation."},
                    {IDOK, K::kButton, "OK"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_CREATE_ACCOUNT_NETWORK_OFF,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_FIXED_2, K::kStatic,
                     "Your handheld is set up for network Tandry operations, but the 'Network' "
                     "option is not checked on this PC.\n\nClick OK to create a new account on "
                     "this PC and perform a local Tandry operation."},
                    {IDOK, K::kButton, "OK"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_MAKE_PRIMARY_PC,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_FIXED_2, K::kStatic,
                     "The PC that is designated for your network Tandry operation is called your "
                     "'Primary PC'.  Another PC is designated as your Primary PC.\n\nMake this PC "
                     "your Primary Tandry PC?"},
                    {IDOK, K::kButton, "&Yes"},
                    {IDCANCEL, K::kButton, "&No"}}},
      {.id = IDD_NO_PRIMARY_PC,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_NO_PRIMARY_TEXT, K::kStatic, ""},
                    {IDC_FIXED_2, K::kStatic,
                     "Would you like to perform a local Tandry operation or cancel?"},
                    {IDOK, K::kButton, "&Local Tandry"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_RELAY_PROMPT,
       .caption = kNetworkCaption,
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_NETWORK},
                    {IDC_RELAY_TEXT, K::kStatic, ""},
                    {IDC_FIXED_2, K::kStatic,
                     "When you want to perform a Tandry operation with a local PC, turn Ferrylink "
                     "OFF.  When your handheld has Ferrylink turned ON and the PC is network "
                     "enabled, the Tandry Manager will search for your Primary PC on the "
                     "network."},
                    {IDC_RELAY_TO_PRIMARY, K::kButton, ""},
                    {IDC_LOCAL_OPERATION, K::kButton, "&Local Tandry"},
                    {IDCANCEL, K::kButton, "Cancel"}},
       .defaultButton = IDC_RELAY_TO_PRIMARY},
      {.id = IDD_PROFILE_INSTALL,
       .caption = "Dialog",
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_MANAGER},
                    {IDC_FIXED_2, K::kStatic,
                     "Installing a profile will overwrite all data currently on the handheld."},
                    {IDC_FIXED_3, K::kStatic, "Are you sure you want to do this?"},
                    {IDC_DONT_ASK_AGAIN, K::kCheckBox, "&Don't ask this question again"},
                    {IDOK, K::kButton, "&Yes"},
                    {IDCANCEL, K::kButton, "&No"}}},
      {.id = IDD_PROFILE_WARNING,
       .caption = "Tandry Warning",
       .controls = {{IDC_WARNING_ICON, K::kIcon, ""},
                    {IDC_FIXED_1, K::kStatic,
                     "Your handheld has profile information and you are synchronizing to an "
                     "existing user account."},
                    {IDC_FIXED_2, K::kStatic,
                     "Performing a Tandry operation under these conditions is not recommended and "
                     "may cause your data to be improperly categorized."},
                    {IDOK, K::kButton, "&Continue"},
                    {IDCANCEL, K::kButton, "Cancel"}}},
      {.id = IDD_ABOUT,
       .caption = "About Tandry Manager",
       .controls = {{IDC_FIXED_1, K::kIcon, "", IDI_MANAGER},
                    {IDC_ABOUT_TITLE, K::kStatic, "Tandry\u00ae Manager 3.0.3"},
                    {IDC_ABOUT_NOTICE, K::kStatic,
                     "Tandry Manager 3.0.3 keeps the data of your handheld organiser and of this "
                     "PC in step.\n\nThis program is provided as it is, without warranty of any "
                     "kind."},
                    {IDOK, K::kButton, "OK"}}},
      {.id = IDD_LOG,
       .caption = "Tandry Log",
       .controls = {{IDC_LOG_ACCOUNT, K::kCombo, ""},
                    {IDC_LOG_TEXT, K::kEdit, "", 0, true, true},
                    {IDOK, K::kButton, "OK"}}},
      {.id = IDD_LOG_VIEW,
       .caption = "Tandry Log",
       .controls = {{IDC_LOG_TEXT, K::kEdit, "", 0, true, true}, {IDOK, K::kButton, "OK"}}},
  };
  return templates;
}

}  // namespace

// Gives the first entry with that id, so a second one with the same id would never be found. The
// pointer leads into the table: the caller does not own it and must not delete it. CPromptDlg
// tests for null, while the other prompt classes dereference the result at once and rely on their
// entries being present.
const DialogTemplate* FindManagerTemplate(int id) {
  // Bound by reference, since a copy would be destroyed on return and leave the result dangling.
  const auto& all = Templates();
  auto it =
      std::find_if(all.begin(), all.end(), [id](const DialogTemplate& t) { return t.id == id; });
  return it == all.end() ? nullptr : &*it;
}

// The height is 8 * 96 / 72 = 10.67, rounded to 11 pixels; by the Windows rule a negative height
// measures the characters and not the whole cell. Weight 400 is normal. The About box derives its
// title font from this one, so a change here alters that title too.
platform::ui::FontSpec ManagerDialogFont() {
  // 8 points at 96 dots an inch.
  return {.face = "MS Sans Serif", .height = -11, .weight = 400};
}
