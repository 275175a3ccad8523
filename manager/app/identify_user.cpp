// Identification of the handheld's user and, for a local operation, its
// validation with the account prompts and the handheld password.
#include "manager/app/tandry_app.h"

namespace app {

SyncResult CTandryApp::IdentifyUser() {
  return 0;
}
SyncResult CTandryApp::ValidateUser() {
  return 0;
}
bool CTandryApp::AskCreateAccount(bool& timedOut) {
  timedOut = false;
  return false;
}
SyncResult CTandryApp::CreateAccount(bool) {
  return 0;
}
SyncResult CTandryApp::SelectUser(bool& timedOut) {
  timedOut = false;
  return 0;
}

}  // namespace app
