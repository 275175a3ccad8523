/*
 * Adapts the application to the Custom dialog: it fills a host with the lists, the account and
 * callbacks into the application, then runs the dialog on it. The callbacks hold the application
 * by reference, so it must outlive them.
 */
#include "manager/app/custom_command.h"

namespace app {

int RunCustomDialog(CTandryApp& app, uint32_t accountId) {
  CustomCommandHost host;
  host.install = app.installList();
  host.sync = app.syncList();
  host.backup = app.backupList();
  if (accountId == 0 && app.HasCurrentUser()) accountId = app.GetCurrentUserId();
  host.accountId = accountId;
  if (accountId == 0) host.lastUserName = app.GetLastUserName();
  host.loadUsers = [&app] {
    app.LoadUsers();
    return app.userMgr();
  };
  host.enterModal = [&app] { app.EnterModal(); };
  host.leaveModal = [&app] { app.LeaveModal(); };
  host.saveUsers = [&app] {
    if (app.userMgr()) app.userMgr()->Save();
  };
  host.usersChanged = [&app] { app.NotifyUserUpdate(); };
  host.hooks.loadSessionLibraries = [&app](bool load) { return app.LoadSessionLibraries(load); };
  host.parent = app.mainWindow();
  // The leading :: names the dialog's own function, not this one.
  return ::RunCustomDialog(host);
}

}  // namespace app
