/*
 * Answers the three session notices with success and contacts no notifier.
 */
#include "manager/app/tandry_app.h"
namespace app {
SyncResult CTandryApp::NotifySyncOK() { return 0; }
SyncResult CTandryApp::NotifySyncStarted() { return 0; }
SyncResult CTandryApp::NotifySyncEnded(bool) { return 0; }
}  // namespace app
