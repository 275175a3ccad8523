// The Custom dialog: for one account, the action each conduit takes at the
// next session, changed through the conduit's own configuration or set back
// to the defaults. Preferences change in the account in memory; the caller
// saves the user database when the dialog closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/conduits/conduit_list.h"
#include "manager/dialogs/conduit_list_box.h"
#include "manager/users/user_mgr.h"
#include "platform/ui/toolkit/timed_dialog.h"

enum : int {
  IDD_CUSTOM = 20020,
  IDC_CUSTOM_ACCOUNT = 10037,
  IDC_CUSTOM_CONDUIT_LABEL = 20053,
  IDC_CUSTOM_LIST = 20049,
  IDC_CUSTOM_CHANGE = 20047,
  IDC_CUSTOM_DEFAULT = 20048,
  IDC_CUSTOM_HELP = 9,
  IDC_CUSTOM_ACTION_LABEL = 20054,
  IDC_CUSTOM_DEFERRED_INIT = 1124,
};

// What the dialog needs besides the lists and the account; null members do
// nothing (the display name then comes from the entry's library).
struct CustomDialogHooks {
  std::function<intptr_t(bool load)> loadSessionLibraries;
  std::function<bool(CConduitDLL& entry, const CUser* account, std::string& name)> displayName;
};

class CCustomDlg : public platform::ui::CTimedNotifyDialog {
 public:
  struct Item {
    std::string name;
    std::string actionText;
    uint32_t creator = 0;
    int32_t action = 0;
  };

  CCustomDlg(CInstallConduitList* install, CConduitList* sync, CBackupConduitList* backup,
             CUserMgr* users, CUser* account, platform::Hwnd parent, CustomDialogHooks hooks = {});
  ~CCustomDlg() override;
  // The modal run; afterwards the session libraries are released.
  int DoModal();

  CUser* account() const { return account_; }
  const std::vector<Item>& items() const { return items_; }
  // What the list's row draws (an index outside the items: the empty
  // list's focus state); selected as the list's selection says.
  custom::RowDrawing DrawItem(int index, const platform::ui::Rect& rect, custom::DrawAction action,
                              bool focused) const;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;

 private:
  void OnDeferredInit();
  void EnableAll(bool enabled);
  void FillList();
  void ShowItems();
  void OnChange();
  void OnDefault();
  void OnAccountChange();
  CConduitDLL* EntryFor(uint32_t creator) const;
  int32_t DefaultAction(uint32_t creator) const;
  std::string ActionText(uint32_t creator, int32_t action) const;

  CInstallConduitList* install_;
  CConduitList* sync_;
  CBackupConduitList* backup_;
  CUserMgr* users_;
  CUser* account_;
  CustomDialogHooks hooks_;
  std::vector<Item> items_;
  std::vector<uint32_t> accountIds_;
  bool librariesLoaded_ = false;
  bool waitShown_ = false;
};

// The Custom command around the dialog: the counters it raises are lowered
// again on every way out.
struct CustomCommandHost {
  CInstallConduitList* install = nullptr;
  CConduitList* sync = nullptr;
  CBackupConduitList* backup = nullptr;
  std::function<CUserMgr*()> loadUsers;  // reloads, answers the database
  // The account the command starts with: by id when nonzero, else by the
  // last user's name; else the first account.
  uint32_t accountId = 0;
  std::string lastUserName;
  std::function<void()> enterModal, leaveModal;
  std::function<void(bool)> setBusy;
  std::function<void()> saveUsers;     // after the dialog
  std::function<void()> usersChanged;  // the notifier libraries told
  CustomDialogHooks hooks;
  platform::Hwnd parent = 0;
};
// The dialog's result, or -1 when no account could be shown ("There are no
// users in the database." was said).
int RunCustomDialog(CustomCommandHost& host);
