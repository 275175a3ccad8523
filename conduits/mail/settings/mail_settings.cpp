#include "conduits/mail/settings/mail_settings.h"

std::string MailSettingsPath(std::string_view conduitFolder) {
  return std::string(conduitFolder) + "/sync.ini";
}
int CMailSettings::Load(const std::string&) {
  return 0;
}
int CMailSettings::Save(const std::string&) {
  return 0;
}
