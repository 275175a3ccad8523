#include "conduits/mail/dialog/mail_setup.h"

std::string MailSetupLockPath() {
  return {};
}
std::string FindMailSetupProgram(std::string_view) {
  return {};
}
bool MailSetupRunning() {
  return false;
}
int RunMailSetupProgram(const std::string&, const std::string&) {
  return -1;
}
