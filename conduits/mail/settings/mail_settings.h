// The mail conduit's settings: section "Mail" of the user's sync.ini, which
// the setup tool writes and the conduit reads at the start of every run. The
// password is held in plain text in memory only; on disk it is scrambled
// (password_scrambler.h) and the file is kept private to the user (0600),
// since other programs of the suite read the same form. The password never
// reaches a log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/vorncmn/lang_table.h"
#include "suite/vorncmn/vorncmn.h"

// Section and keys of sync.ini.
inline constexpr const char* kMailSection = "Mail";
inline constexpr const char* kMailSettingsFile = "sync.ini";
inline constexpr const char* kMailKeySystem = "System";
inline constexpr const char* kMailKeyInterface = "Interface";
inline constexpr const char* kMailKeyUserAccount = "UserAccount";
inline constexpr const char* kMailKeyProfile = "Profile";
inline constexpr const char* kMailKeyPassword = "Password";
inline constexpr const char* kMailKeyPostOffice = "PostOffice";
inline constexpr const char* kMailKeyGateway = "Gateway";
inline constexpr const char* kMailKeyWarnedUnconfigured = "WarnedUnconfigured";
// A value is read into a 256-character buffer: at most this many characters.
inline constexpr size_t kMailValueMax = 255;
// What the setup tool writes for a field the chosen system does not use;
// written back empty.
inline constexpr std::string_view kNotApplicable = "Not Applicable";

// The sync.ini of the user whose conduit folder this is: the folder's parent
// (a final '/' or '\\' ignored) plus "/sync.ini"; a folder without a
// separator gives that folder plus "/sync.ini".
std::string MailSettingsPath(std::string_view conduitFolder);

// The settings' own texts (conduits/mail/strings/mail_settings.inc).
const OwnStringTable& MailSettingsOwnTexts();

class CMailSettings {
 public:
  CMailSettings() = default;
  explicit CMailSettings(HLANG language) : language_(language) {}

  // 0, or -1 when sync.ini is missing or mail is not set up and the one-time
  // warning was written to the sync log now (WarnedUnconfigured then becomes
  // 1 in the file, which is made when missing).
  int Load(const std::string& conduitFolder);
  // 0, or -1 when any of the seven writes failed (the others are still
  // made). WarnedUnconfigured is not written.
  int Save(const std::string& conduitFolder);

  // The same on a sync.ini named directly, for the setup tool. ReadFile
  // reads the seven values (all empty, and false, when the file is missing)
  // and writes no log line.
  bool ReadFile(const std::string& settingsFile);
  int SaveFile(const std::string& settingsFile);

  // Texts of the log lines come from this language library when it holds
  // them, else from the settings' own table. Not owned.
  void SetLanguageLibrary(HLANG library) { language_ = library; }

  std::string GetGateway() const { return gateway_; }
  std::string GetInterface() const { return interface_; }
  std::string GetProfile() const { return profile_; }
  std::string GetPostOffice() const { return postOffice_; }
  std::string GetSystem() const { return system_; }
  std::string GetUserAccount() const { return userAccount_; }
  std::string GetPassword() const { return password_; }
  void SetGateway(std::string value) { gateway_ = std::move(value); }
  void SetInterface(std::string value) { interface_ = std::move(value); }
  void SetProfile(std::string value) { profile_ = std::move(value); }
  void SetPostOffice(std::string value) { postOffice_ = std::move(value); }
  void SetSystem(std::string value) { system_ = std::move(value); }
  void SetUserAccount(std::string value) { userAccount_ = std::move(value); }
  void SetPassword(std::string value) { password_ = std::move(value); }

 private:
  std::string Text(uint32_t id) const;

  std::string gateway_;
  std::string interface_;
  std::string profile_;
  std::string postOffice_;
  std::string system_;
  std::string userAccount_;
  std::string password_;
  HLANG language_ = nullptr;
};
