/*
 * RunCustomDialog picks an account, runs the dialog on it and has the users saved afterwards. The
 * dialog opens disabled and posts itself a command; handling that command loads the session
 * libraries, fills the account box and the conduit list, and enables the controls. From then on
 * items_ mirrors the list box row by row, and a change goes both into the item and into the
 * account's preferences. Switching the account rebuilds the items from the new account's
 * preferences.
 */
#include "manager/dialogs/custom_dialog.h"

#include <cstring>

#include "manager/conduit/conduit_api.h"
#include "manager/dialogs/dialog_texts.h"
#include "manager/dialogs/log_dialogs.h"
#include "manager/users/account_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

using namespace platform::ui;

namespace {

// Lower ids, up to 255, are the profiles that the log dialog marks with a suffix; the account box
// here leaves them out.
constexpr uint32_t kFirstUserId = 256;

// The longest text that fits is 255 characters plus the terminator. A longer one leaves the field
// as it was, so the caller must pass a zeroed record for it to end up empty.
void CopyField(char (&field)[256], const std::string& text) {
  if (text.size() >= sizeof field) return;  // left empty rather than cut
  std::memcpy(field, text.c_str(), text.size() + 1);
}

// Translates the type a conduit's configuration hands back. Type 1 and unknown values become "do
// nothing", so an odd answer never overwrites data.
int32_t ActionOfChosenType(int32_t type) {
  switch (type) {
    case 0:
      return ACTION_SYNCHRONIZE;
    case 2:
      return ACTION_HANDHELD_OVERWRITES;
    case 3:
      return ACTION_DESKTOP_OVERWRITES;
    default:
      return ACTION_DO_NOTHING;
  }
}

}  // namespace

CCustomDlg::CCustomDlg(CInstallConduitList* install, CConduitList* sync, CBackupConduitList* backup,
                       CUserMgr* users, CUser* account, platform::Hwnd parent,
                       CustomDialogHooks hooks)
    : CTimedNotifyDialog(IDD_CUSTOM, parent, true, 1),
      install_(install),
      sync_(sync),
      backup_(backup),
      users_(users),
      account_(account),
      hooks_(std::move(hooks)) {
  SetCaption("Custom");
  AddControl(IDC_CUSTOM_ACCOUNT, ControlKind::kCombo);
  AddControl(IDC_CUSTOM_CONDUIT_LABEL, ControlKind::kStatic, "Co&nduit");
  AddControl(IDC_CUSTOM_ACTION_LABEL, ControlKind::kStatic, "Action");
  AddControl(IDC_CUSTOM_LIST, ControlKind::kList);
  AddControl(IDOK, ControlKind::kButton, "D&one");
  AddControl(IDC_CUSTOM_CHANGE, ControlKind::kButton, "&Change...");
  AddControl(IDC_CUSTOM_DEFAULT, ControlKind::kButton, "&Default");
  AddControl(IDC_CUSTOM_HELP, ControlKind::kButton, "&Help");
}

CCustomDlg::~CCustomDlg() {
  if (waitShown_) EndWaitCursor();
  Destroy();
}

// Cancel can end the run before the deferred initialisation, so the wait cursor may still be up
// and the libraries may not be loaded; the two flags undo just what was done. items() is empty
// once this returns.
int CCustomDlg::DoModal() {
  const int result = RunModal(owner() != 0 ? owner() : 0);
  if (waitShown_) {
    EndWaitCursor();
    waitShown_ = false;
  }
  items_.clear();
  if (librariesLoaded_ && hooks_.loadSessionLibraries) hooks_.loadSessionLibraries(false);
  librariesLoaded_ = false;
  return result;
}

// The dialog stays disabled until its deferred initialisation has run.
void CCustomDlg::EnableAll(bool enabled) {
  for (int id : {int{IDOK}, int{IDC_CUSTOM_CHANGE}, int{IDC_CUSTOM_DEFAULT}, int{IDC_CUSTOM_HELP},
                 int{IDC_CUSTOM_LIST}, int{IDC_CUSTOM_ACCOUNT}})
    EnableItem(id, enabled);
}

void CCustomDlg::OnInitDialog() {
  CTimedNotifyDialog::OnInitDialog();
  BeginWaitCursor();
  waitShown_ = true;
  EnableAll(false);
  // Posted rather than called, so that this function returns and the message loop is running
  // before the libraries load.
  platform::PostMessage(hwnd(), WM_COMMAND, MakeCommandWParam(IDC_CUSTOM_DEFERRED_INIT, 0));
}

void CCustomDlg::OnCommand(int id, int code) {
  // Until the deferred initialisation has started, Cancel is the one user command let through; the
  // others need the lists it fills.
  if (!librariesLoaded_ && id != IDC_CUSTOM_DEFERRED_INIT && id != IDCANCEL) return;
  switch (id) {
    case IDC_CUSTOM_DEFERRED_INIT:
      OnDeferredInit();
      return;
    case IDC_CUSTOM_CHANGE:
      OnChange();
      return;
    case IDC_CUSTOM_LIST:
      if (code == LBN_DBLCLK) OnChange();
      return;
    case IDC_CUSTOM_DEFAULT:
      OnDefault();
      return;
    case IDC_CUSTOM_ACCOUNT:
      if (code == CBN_SELCHANGE) OnAccountChange();
      return;
    default:
      CTimedNotifyDialog::OnCommand(id, code);
  }
}

void CCustomDlg::OnDeferredInit() {
  // A repeated message must not load the libraries twice, as DoModal releases them once. The flag
  // is set even without a hook, because OnCommand also uses it to open the dialog to commands.
  if (librariesLoaded_) return;
  librariesLoaded_ = true;
  if (hooks_.loadSessionLibraries) hooks_.loadSessionLibraries(true);
  std::vector<std::string> names;
  accountIds_.clear();
  int shown = -1;
  if (users_) {
    CUser* account = nullptr;
    for (users_->GetFirst(account); account != nullptr; users_->GetNext(account)) {
      if (account->GetId() < kFirstUserId) continue;
      // Names and accountIds_ grow together, so an index in the box is an index into the ids. If
      // account_ is itself a profile it is skipped above, shown stays -1 and the box has no
      // selection, though the list still shows that account's actions.
      if (account == account_) shown = static_cast<int>(names.size());
      names.push_back(account->GetName());
      accountIds_.push_back(account->GetId());
    }
  }
  SetItems(IDC_CUSTOM_ACCOUNT, std::move(names));
  SetSelection(IDC_CUSTOM_ACCOUNT, shown);
  FillList();
  EnableAll(true);
  if (waitShown_) {
    EndWaitCursor();
    waitShown_ = false;
  }
  SetDefaultButton(IDOK);
  WantAnswerAgain();  // its user can act only now
}

// The first list that knows the creator wins, in the order sync, install, backup; lists that are
// null are passed over.
CConduitDLL* CCustomDlg::EntryFor(uint32_t creator) const {
  for (CConduitList* list :
       {sync_, static_cast<CConduitList*>(install_), static_cast<CConduitList*>(backup_)}) {
    if (!list) continue;
    if (CConduitDLL* entry = list->FindByCreator(creator)) return entry;
  }
  return nullptr;
}

int32_t CCustomDlg::DefaultAction(uint32_t creator) const {
  CConduitDLL* entry = EntryFor(creator);
  int32_t action = ACTION_DO_NOTHING;
  if (entry) entry->SyncTypeToAction(action);
  return action;
}

std::string CCustomDlg::ActionText(uint32_t creator, int32_t action) const {
  std::string text;
  CConduitDLL* entry = EntryFor(creator);
  if (!entry || !entry->GetActionText(action, text)) text = dialogs::Text(IDS_ACTION_UNKNOWN);
  return text;
}

// Later sources override earlier ones: the conduit's default, then the permanent preference, then
// the temporary one. With default synchronise, permanent handheld overwrites and temporary do
// nothing, the row shows do nothing. This relies on a search that finds nothing leaving action
// unchanged.
void CCustomDlg::FillList() {
  items_.clear();
  const auto add = [&](CConduitList* list, int kind) {
    if (!list) return;
    for (int32_t i = 0; i < list->GetSize(); ++i) {
      CConduitDLL* entry = list->GetAt(i);
      std::string name;
      const bool named = hooks_.displayName ? hooks_.displayName(*entry, account_, name)
                                            : entry->LoadDisplayName(name, account_);
      // A conduit without a name gets no row, so a row's index is not its index in the conduit
      // list; use the item's creator to find the entry.
      if (!named) continue;
      // ShowItems separates name and action with a tab, so a name must not carry one.
      name = name.substr(0, name.find('\t'));
      int32_t action = ACTION_DO_NOTHING;
      entry->SyncTypeToAction(action);
      if (account_) {
        account_->FindPermanentPreference(entry->creator(), action);
        account_->FindTemporaryPreference(entry->creator(), action);
      }
      // Install conduits can show only desktop overwrites or do nothing; backup conduits, below,
      // also allow handheld overwrites. A preference outside these is shown as do nothing but
      // stays stored.
      if (kind == 1) action = action == ACTION_DESKTOP_OVERWRITES ? action : ACTION_DO_NOTHING;
      if (kind == 2 && action != ACTION_DESKTOP_OVERWRITES && action != ACTION_HANDHELD_OVERWRITES)
        action = ACTION_DO_NOTHING;
      items_.push_back({name, ActionText(entry->creator(), action), entry->creator(), action});
    }
  };
  add(sync_, 0);
  add(install_, 1);
  add(backup_, 2);
  ShowItems();
  SetSelection(IDC_CUSTOM_LIST, items_.empty() ? -1 : 0);
}

// The selection is read before the lines are replaced and put back afterwards, which fits as long
// as the rows keep their order.
void CCustomDlg::ShowItems() {
  const int selected = Selection(IDC_CUSTOM_LIST);
  std::vector<std::string> lines;
  for (const Item& item : items_) lines.push_back(item.name + "\t" + item.actionText);
  SetItems(IDC_CUSTOM_LIST, std::move(lines));
  SetSelection(IDC_CUSTOM_LIST, selected);
}

void CCustomDlg::OnChange() {
  const int selected = Selection(IDC_CUSTOM_LIST);
  if (selected < 0 || selected >= static_cast<int>(items_.size()) || !account_) return;
  Item& item = items_[static_cast<size_t>(selected)];
  int32_t permanent = 0;
  int32_t flag = 0;
  // The flag tells the conduit where the shown action comes from: 0 without a permanent
  // preference, 1 when the action equals it, 2 when it differs, as after a temporary change.
  if (account_->FindPermanentPreference(item.creator, permanent) == 0)
    flag = permanent == item.action ? 1 : 2;
  CConduitDLL* entry = EntryFor(item.creator);
  if (!entry) return;
  ConduitActionRecord record{};
  if (users_) {
    if (const auto folder =
            users::AccountFolderPath(users_->GetBaseDirectory(), account_->GetDirectory()))
      CopyField(record.userFolder, *folder);
  }
  // Root and key go together: a key too long for the field leaves both at zero.
  if (entry->settingsKey().size() < sizeof record.registryKey) {
    CopyField(record.registryKey, entry->settingsKey());
    record.registryRoot = kConduitRegistryRoot;
  }
  record.choiceFlag = flag;
  record.syncType = ActionToSyncType(item.action);
  int32_t result = 0;
  // A nonzero return leaves item and preferences untouched.
  if (entry->ConfigureEntry(account_, &record, &result) != 0) return;
  item.action = ActionOfChosenType(static_cast<int32_t>(record.syncType));
  item.actionText = ActionText(item.creator, item.action);
  if (record.choiceFlag == kChoicePermanent) {
    // The temporary preference must go, since FillList would let it override the new permanent
    // one.
    account_->RemoveTemporaryPreference(item.creator);
    account_->SetPermanentPreference(item.creator, item.action);
  } else {
    account_->SetTemporaryPreference(item.creator, item.action);
  }
  ShowItems();
}

// Drops the account's temporary preferences but keeps the permanent ones, so a row returns to its
// permanent action if it has one and to the conduit's default otherwise.
void CCustomDlg::OnDefault() {
  if (!account_) return;
  account_->ClearTemporaryPreferences();
  for (Item& item : items_) {
    item.action = DefaultAction(item.creator);
    account_->FindPermanentPreference(item.creator, item.action);
    item.actionText = ActionText(item.creator, item.action);
  }
  ShowItems();
}

void CCustomDlg::OnAccountChange() {
  const int selected = Selection(IDC_CUSTOM_ACCOUNT);
  if (!users_ || selected < 0 || selected >= static_cast<int>(accountIds_.size())) return;
  CUser* account = nullptr;
  users_->FindById(accountIds_[static_cast<size_t>(selected)], account);
  if (!account) return;
  account_ = account;
  FillList();
}

custom::RowDrawing CCustomDlg::DrawItem(int index, const platform::ui::Rect& rect,
                                        custom::DrawAction action, bool focused) const {
  std::optional<custom::ConduitRow> row;
  if (index >= 0 && index < static_cast<int>(items_.size())) {
    const Item& item = items_[static_cast<size_t>(index)];
    row = custom::ConduitRow{item.name, item.actionText};
  }
  return custom::CConduitListBox::DrawItem(row ? &*row : nullptr, rect, action,
                                           index == Selection(IDC_CUSTOM_LIST), focused);
}

namespace {

// Lowers what the command raised, however it ends.
class CommandCounters {
 public:
  explicit CommandCounters(CustomCommandHost& host) : host_(host) {
    if (host_.enterModal) host_.enterModal();
    if (host_.setBusy) host_.setBusy(true);
  }
  ~CommandCounters() {
    if (host_.leaveModal) host_.leaveModal();
    if (host_.setBusy) host_.setBusy(false);
  }
  // A copy would lower the counters a second time.
  CommandCounters(const CommandCounters&) = delete;
  CommandCounters& operator=(const CommandCounters&) = delete;

 private:
  CustomCommandHost& host_;
};

}  // namespace

int RunCustomDialog(CustomCommandHost& host) {
  // Declared before the dialog and so destroyed after it: the counters stay raised through saving
  // and notifying, and are lowered on the early return too.
  CommandCounters counters(host);
  CUserMgr* users = host.loadUsers ? host.loadUsers() : nullptr;
  CUser* account = nullptr;
  if (users) {
    if (host.accountId != 0) {
      users->FindById(host.accountId, account);
    } else if (!host.lastUserName.empty()) {
      users->FindByName(host.lastUserName, account);
    }
    // Also the fallback for an id that is not found; the last user's name is not tried then.
    if (!account) users->GetFirst(account);
  }
  if (!account) {
    MessageBox(host.parent, dialogs::Text(IDS_NO_USERS), "Custom", MB_OK);
    return -1;
  }
  CCustomDlg dialog(host.install, host.sync, host.backup, users, account, host.parent, host.hooks);
  const int result = dialog.DoModal();
  // Runs whatever the result, Cancel included, because OnChange and OnDefault have already altered
  // the account in memory.
  if (host.saveUsers) host.saveUsers();
  if (host.usersChanged) host.usersChanged();
  return result;
}
