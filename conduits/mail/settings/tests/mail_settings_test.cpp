// The Mail section of sync.ini: loading files written by hand, the one-time
// warning, saving, the file's mode and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/settings/password_scrambler.h"
#include "suite/tdlog/tdlog.h"
#include "tests/support/temp_home.h"

namespace {

// The stored form of "secret". It fills all 32 groups although the password has 6 bytes, and it
// serves both as input for a load and as the exact bytes expected from a save.
constexpr const char* kSecretStored =
    "#72#109#141#87#154#32#235#9#48#133#249#226#194#134#16#14#59#179#198#211#108#237#112#160#106"
    "#117#47#55#186#117#94#42";
// Compared byte for byte, so the leading blanks and the double blank after the first sentence
// count.
constexpr const char* kWarning =
    "   - Your Vorn Mail is not properly configured.  Launch Mail Setup through the Windows Start "
    "menu on your desktop. Select Programs, Vorn Desktop program group, and choose the Mail Setup "
    "icon.";

// Binary mode and a whole-buffer copy keep CR LF as it is, so the tests can compare line endings
// too. A missing file reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unnamed stream is closed at the end of its statement, so the bytes are in the file before
// chmod runs. The chmod sets the mode exactly, whatever the umask made of it.
void WriteAll(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// The mask drops the file type bits. A file that is not there gives 0, which cannot pass for the
// 0600 the tests expect.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Gives each test a fresh user folder without a sync.ini and collects the log lines in lines_. The
// members are built in the order they are declared, each path from the one before it, so home_ has
// to stay first.
class MailSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(mailFolder_);
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { lines_.push_back(line); });
  }
  // The hook holds a pointer to this fixture, so it is taken out before the fixture is destroyed.
  void TearDown() override { tdlog::SetCaptureHook({}); }

  testsupport::TempHome home_;
  std::string user_ = home_.path() + "/Ann";
  std::string mailFolder_ = user_ + "/Mail/";
  std::string ini_ = user_ + "/sync.ini";
  std::vector<tdlog::Line> lines_;
};

// The last folder name is dropped whether or not a slash follows it, and backslashes become
// slashes. A single name has no parent to go to: "Mail" gives "Mail/sync.ini", a relative path.
TEST(MailSettingsPath, TheUsersFileFromItsConduitFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/Ann/Mail/", "/data/Ann/sync.ini"},
      {"/data/Ann/Mail", "/data/Ann/sync.ini"},
      {"C:\\Suite\\Ann\\Mail\\", "C:/Suite/Ann/sync.ini"},
      {"/data/Ann/", "/data/sync.ini"},
      {"Mail", "Mail/sync.ini"},
      {"", "sync.ini"},
  };
  for (const auto& [folder, file] : cases) EXPECT_EQ(MailSettingsPath(folder), file) << folder;
}

// The hand-written file has blanks around a key and its value, CR LF line ends and a key in lower
// case; none of these may show in the values. The 300-character PostOffice comes back cut to 255.
TEST_F(MailSettingsTest, LoadsAFileWrittenByHand) {
  const std::string longValue(300, 'p');
  WriteAll(ini_,
           "[Manager]\r\nPrimaryPC=1\r\n[Mail]\r\n System = Maildir \r\nInterface=MAPI32\r\n"
           "UserAccount=ann@example.com\r\nProfile=Not Applicable\r\nPassword=" +
               std::string(kSecretStored) + "\r\nPostOffice=" + longValue +
               "\r\ngateway=SMTP Gate\r\n");
  CMailSettings settings;
  EXPECT_EQ(settings.Load(mailFolder_), 0);
  EXPECT_EQ(settings.GetSystem(), "Maildir");
  EXPECT_EQ(settings.GetInterface(), "MAPI32");
  EXPECT_EQ(settings.GetUserAccount(), "ann@example.com");
  EXPECT_EQ(settings.GetProfile(), "Not Applicable");
  EXPECT_EQ(settings.GetPassword(), "secret");
  EXPECT_EQ(settings.GetPostOffice(), std::string(255, 'p'));
  EXPECT_EQ(settings.GetGateway(), "SMTP Gate");
  EXPECT_TRUE(lines_.empty());
}

// A load gives -1 only when it warns, and the warning leaves WarnedUnconfigured=1 in the file. An
// unset System with the mark already there gives 0, the same as a configured one.
TEST_F(MailSettingsTest, WarnsOncePerUserWhenMailIsNotSetUp) {
  struct Case {
    const char* what;
    const char* before;  // null: no sync.ini
    int result;
    const char* after;  // the file after the load
  };
  const Case cases[] = {
      {"no file", nullptr, -1, "[Mail]\nWarnedUnconfigured=1\n"},
      {"no system", "[Other]\nA=b\n[Mail]\nInterface=mapi32\n", -1,
       "[Other]\nA=b\n[Mail]\nInterface=mapi32\nWarnedUnconfigured=1\n"},
      {"empty system", "[Mail]\r\nSystem=\r\nWarnedUnconfigured=0\r\n", -1,
       "[Mail]\r\nSystem=\r\nWarnedUnconfigured=1\r\n"},
      {"already warned", "[Mail]\nSystem=\nWarnedUnconfigured=1\n", 0,
       "[Mail]\nSystem=\nWarnedUnconfigured=1\n"},
      {"set up", "[Mail]\nSystem=Maildir\n", 0, "[Mail]\nSystem=Maildir\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the file of the case before would still be there, and "no file" would hold only
    // for the first case.
    std::filesystem::remove(ini_);
    if (c.before) WriteAll(ini_, c.before);
    lines_.clear();
    CMailSettings settings;
    EXPECT_EQ(settings.Load(mailFolder_), c.result);
    // The whole file is compared, so a mark in the wrong section or with the wrong line ending
    // fails. An existing 0 is changed in place and keeps its CR LF; a missing mark is added at the
    // end of [Mail].
    EXPECT_EQ(ReadAll(ini_), c.after);
    if (c.result == 0) {
      EXPECT_TRUE(lines_.empty());
      continue;
    }
    // Has to stop the test, because the next lines index into lines_.
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].text, "-- Mail");
    EXPECT_EQ(lines_[0].activity, kLogDetail);
    EXPECT_EQ(lines_[1].text, kWarning);
    EXPECT_EQ(lines_[1].activity, kLogDetail);
    // The next run stays silent.
    lines_.clear();
    // System is still unset here; the mark written by the first load is what turns -1 into 0.
    EXPECT_EQ(settings.Load(mailFolder_), 0);
    EXPECT_TRUE(lines_.empty());
  }
  // A file made for the warning is the user's own.
  std::filesystem::remove(ini_);
  CMailSettings().Load(mailFolder_);
  EXPECT_EQ(ModeOf(ini_), 0600u);
}

// A user without sync.ini after one with it: nothing of the first stays.
TEST_F(MailSettingsTest, AMissingFileLeavesNoEarlierValues) {
  WriteAll(ini_, "[Mail]\nSystem=Maildir\nInterface=mapi32\nUserAccount=ann\nPassword=" +
                     std::string(kSecretStored) + "\nProfile=p\nPostOffice=o\nGateway=g\n");
  CMailSettings settings;
  // These two must hold, or the empty values checked below would prove nothing.
  ASSERT_EQ(settings.Load(mailFolder_), 0);
  ASSERT_EQ(settings.GetPassword(), "secret");
  const std::string other = home_.path() + "/Bob/Mail/";
  std::filesystem::create_directories(other);
  // Bob's folder exists but has no sync.ini, so this is a first warning for Bob, whatever Ann's
  // file says.
  EXPECT_EQ(settings.Load(other), -1);
  for (const std::string& value :
       {settings.GetSystem(), settings.GetInterface(), settings.GetUserAccount(),
        settings.GetPassword(), settings.GetProfile(), settings.GetPostOffice(),
        settings.GetGateway()}) {
    EXPECT_EQ(value, "");
  }
}

// The section is found as "[mail]" and keeps that spelling. Password is replaced where it stood,
// the missing keys follow it before [Later], and notes and other sections stay byte for byte. "Not
// Applicable" is stored as empty only in this exact case, and the mode goes from 0644 to 0600.
TEST_F(MailSettingsTest, SavesTheSectionAndKeepsTheRest) {
  WriteAll(
      ini_,
      "; the user's own notes\r\n[Manager]\r\nPrimaryPC=1\r\n[mail]\r\nWarnedUnconfigured=1\r\n"
      "Password=old\r\n[Later]\r\nX=y\r\n",
      0644);
  CMailSettings settings;
  settings.SetSystem("Maildir");
  settings.SetInterface("mapi32");
  settings.SetProfile("Not Applicable");
  settings.SetUserAccount("ann@example.com");
  settings.SetPostOffice("not applicable");
  settings.SetGateway("Not Applicable");
  settings.SetPassword("secret");
  EXPECT_EQ(settings.Save(mailFolder_), 0);
  EXPECT_EQ(
      ReadAll(ini_),
      "; the user's own notes\r\n[Manager]\r\nPrimaryPC=1\r\n[mail]\r\nWarnedUnconfigured=1\r\n"
      "Password=" +
          std::string(kSecretStored) +
          "\r\nSystem=Maildir\r\nInterface=mapi32\r\nProfile=\r\n"
          "UserAccount=ann@example.com\r\nPostOffice=not applicable\r\nGateway=\r\n"
          "[Later]\r\nX=y\r\n");
  EXPECT_EQ(ModeOf(ini_), 0600u);
  // Save clears the placeholder in the object as well, so memory and file agree afterwards.
  EXPECT_EQ(settings.GetProfile(), "");
  EXPECT_EQ(settings.GetGateway(), "");
  EXPECT_EQ(settings.GetPostOffice(), "not applicable");

  // An empty password has an empty stored form, so saving it removes the old secret while the
  // other keys stay.
  settings.SetPassword("");
  EXPECT_EQ(settings.Save(mailFolder_), 0);
  CMailSettings again;
  EXPECT_EQ(again.Load(mailFolder_), 0);
  EXPECT_EQ(again.GetPassword(), "");
  EXPECT_EQ(again.GetUserAccount(), "ann@example.com");
}

// Written as it is, the account would put a second Password line into the section. It is refused,
// the result is -1, and Gateway and Password, set after it, must still reach the file.
TEST_F(MailSettingsTest, AFailedWriteIsTheResultAndTheOthersAreStillWritten) {
  CMailSettings settings;
  settings.SetSystem("Maildir");
  settings.SetUserAccount("ann\nPassword=stolen");  // a line break cannot be written
  settings.SetGateway("g");
  settings.SetPassword("secret");
  EXPECT_EQ(settings.Save(mailFolder_), -1);
  CMailSettings loaded;
  // The load succeeds since System was written; the account reads as empty because nothing was
  // stored for it.
  EXPECT_EQ(loaded.Load(mailFolder_), 0);
  EXPECT_EQ(loaded.GetSystem(), "Maildir");
  EXPECT_EQ(loaded.GetUserAccount(), "");
  EXPECT_EQ(loaded.GetGateway(), "g");
  EXPECT_EQ(loaded.GetPassword(), "secret");

  // A user folder that is gone.
  EXPECT_EQ(settings.Save(home_.path() + "/Gone/Mail/"), -1);
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/Gone"));
}

// The conduit runs in the manager, whose current folder is nobody's.
TEST_F(MailSettingsTest, NeverAFileRelativeToTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(home_.path());
  CMailSettings settings;
  settings.SetSystem("Maildir");
  EXPECT_EQ(settings.Save("Mail"), -1);
  EXPECT_EQ(settings.Load(""), -1);
  EXPECT_EQ(settings.Load("Mail"), -1);
  // Put back before the checks, since the current folder belongs to the whole test process.
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/sync.ini"));
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/Mail/sync.ini"));
}

TEST_F(MailSettingsTest, ThePasswordNeverReachesTheLog) {
  std::string logged;
  tdlog::SetCaptureHook([&logged](const tdlog::Line& line) { logged += line.text + "\n"; });
  CMailSettings settings;
  settings.SetPassword("hunter2secret");
  // An empty System makes the load below warn. Without that the log could be empty and the
  // searches in it would pass for no reason.
  settings.SetSystem("");
  EXPECT_EQ(settings.Save(mailFolder_), 0);
  EXPECT_EQ(settings.Load(mailFolder_), -1);
  // The values are read even when the load gives -1 for mail that is not set up.
  EXPECT_EQ(settings.GetPassword(), "hunter2secret");
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(logged.find("hunter2"), std::string::npos);
  // The scrambled form can be turned back into the password, so it must stay out of the log too.
  EXPECT_EQ(logged.find(ScrambleMailPassword("hunter2secret")), std::string::npos);
}

// A language library's text wins; what it lacks comes from the own table.
TEST_F(MailSettingsTest, TheWarningTakesItsTextsFromTheLanguageLibrary) {
  int error = 0;
  HLANG library = OpenLanguageLibrary("MAILTESTLANG", nullptr, &error);
  ASSERT_NE(library, nullptr) << error;
  CMailSettings settings(library);
  EXPECT_EQ(settings.Load(mailFolder_), -1);
  CloseLanguageLibrary(library, nullptr);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].text, "-- Courrier");
  EXPECT_EQ(lines_[1].text, kWarning);
}

}  // namespace
