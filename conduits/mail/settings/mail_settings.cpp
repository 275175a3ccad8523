/*
 * Moves seven mail values between an object and one section of an ini file found from the conduit
 * folder. Load derives the path, reads through ReadFile and decides whether the one-time warning
 * is due; Save derives the same path and hands it to SaveFile. The password passes through the
 * scrambler in both directions, so the member holds plain text and the file the scrambled form.
 * Both directions refuse a path that does not start with '/'.
 */
#include "conduits/mail/settings/mail_settings.h"

#include <iterator>

#include "conduits/mail/settings/mail_language_text.h"
#include "conduits/mail/settings/mail_settings_text_ids.h"
#include "conduits/mail/settings/password_scrambler.h"
#include "platform/files/paths.h"
#include "platform/profile/profile_file.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/own_table.h"

namespace {

constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/mail/strings/mail_settings.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two mail settings texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

std::string ReadValue(const std::string& file, const char* key) {
  std::string value = platform::GetProfileString(file, kMailSection, key, "");
  if (value.size() > kMailValueMax) value.resize(kMailValueMax);
  return value;
}

// What the setup tool writes for a field that does not apply goes back empty.
std::string WithoutNotApplicable(std::string& value) {
  // Clears the caller's member too, so after a save the getter returns the same empty text as the
  // file.
  if (value == kNotApplicable) value.clear();
  return value;
}

}  // namespace

const OwnStringTable& MailSettingsOwnTexts() {
  return kOwnTexts;
}

std::string MailSettingsPath(std::string_view conduitFolder) {
  // "/u/ann/Mail/" loses its final slash, then its last name, and gives "/u/ann/sync.ini". "Mail"
  // gives the relative "Mail/sync.ini", which ReadFile and SaveFile turn down.
  std::string folder = platform::NormalizeSeparators(conduitFolder);
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (const size_t last = folder.rfind('/'); last != std::string::npos) folder.resize(last + 1);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kMailSettingsFile;
}

std::string MailLanguageText(HLANG library, const OwnStringTable& own, uint32_t id) {
  if (library != nullptr) {
    if (std::string text = vorncmn::LoadString(library, id); !text.empty()) return text;
  }
  const char* text = own.Find(id);
  return text ? text : "";
}

std::string CMailSettings::Text(uint32_t id) const {
  return MailLanguageText(language_, kOwnTexts, id);
}

bool CMailSettings::ReadFile(const std::string& file) {
  // Never a file relative to the current folder.
  if (file.empty() || file.front() != '/' || !platform::FileExists(file)) {
    // Another user's settings, loaded earlier by this object, must not stay.
    *this = CMailSettings(language_);
    // The reset above keeps language_, so Load can still take its warning from the language
    // library.
    return false;
  }
  system_ = ReadValue(file, kMailKeySystem);
  interface_ = ReadValue(file, kMailKeyInterface);
  userAccount_ = ReadValue(file, kMailKeyUserAccount);
  profile_ = ReadValue(file, kMailKeyProfile);
  password_ = UnscrambleMailPassword(ReadValue(file, kMailKeyPassword));
  postOffice_ = ReadValue(file, kMailKeyPostOffice);
  gateway_ = ReadValue(file, kMailKeyGateway);
  return true;
}

int CMailSettings::Load(const std::string& conduitFolder) {
  const std::string file = MailSettingsPath(conduitFolder);
  bool warned = false;
  if (ReadFile(file)) {
    // A system name counts as set up. Without one, the mark left by an earlier warning keeps Load
    // quiet, so a result of 0 does not prove that mail is configured.
    warned = !system_.empty() ||
             platform::GetProfileInt(file, kMailSection, kMailKeyWarnedUnconfigured, 0) != 0;
  }
  if (warned) return 0;
  LogWriteLine(("-- " + Text(mail_settings_text::kName)).c_str(), kLogDetail, 0);
  LogWriteLine(Text(mail_settings_text::kNotConfigured).c_str(), kLogDetail, 0);
  // A relative path gets the log lines but no mark, so its warning comes again at the next Load.
  if (file.front() == '/') {
    platform::WriteProfileString(file, kMailSection, kMailKeyWarnedUnconfigured, "1");
  }
  return -1;
}

int CMailSettings::Save(const std::string& conduitFolder) {
  return SaveFile(MailSettingsPath(conduitFolder));
}

int CMailSettings::SaveFile(const std::string& file) {
  if (file.empty() || file.front() != '/') return -1;
  // The file holds the password: private to the user after every write.
  auto write = [&file](const char* key, const std::string& value) {
    return platform::WriteProfileString(file, kMailSection, key, value,
                                        platform::ProfileFileMode::kPrivate);
  };
  // The braces run every write in order, even after a failure; nothing is rolled back, so -1 can
  // leave a partly updated file.
  const bool written[] = {
      write(kMailKeySystem, system_),
      write(kMailKeyInterface, interface_),
      write(kMailKeyProfile, WithoutNotApplicable(profile_)),
      write(kMailKeyUserAccount, userAccount_),
      write(kMailKeyPostOffice, WithoutNotApplicable(postOffice_)),
      write(kMailKeyGateway, WithoutNotApplicable(gateway_)),
      write(kMailKeyPassword, ScrambleMailPassword(password_)),
  };
  for (bool ok : written) {
    if (!ok) return -1;
  }
  return 0;
}
