// Each library shape loaded and unloaded plainly, twice, in one process that
// does not link the mail provider itself: the shapes leave when freed, the
// provider (and the MIME library it registered once) stays, and the second
// round of sessions reads MIME mail as well as the first.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "conduits/mail/adapters/mail_library.h"
#include "conduits/mail/adapters/mail_thunk.h"
#include "conduits/mail/adapters/mapi_conduit.h"
#include "conduits/mail/adapters/mapi_thunk_conduit.h"
#include "conduits/mail/adapters/vim_conduit.h"
#include "conduits/mail/settings/mail_settings.h"
#include "conduits/mail/store/message.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Mapped(const std::string& file) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

class ShapeReload : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string root = home.path();
    const std::string maildir = root + "/Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(maildir + "/" + sub);
    // Encoded words and quoted-printable: only the MIME library reads these.
    Write(maildir + "/new/1000.a",
          "From: Bob <bob@example.org>\r\nTo: ann@example.org\r\n"
          "Subject: =?UTF-8?Q?Caf=C3=A9_menu?=\r\nDate: Thu, 05 Mar 1998 09:07:00 +0000\r\n"
          "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Transfer-Encoding: quoted-printable\r\n\r\nSoup=3D=C3=A9\r\n");
    const std::string accounts = root + "/accounts.ini";
    Write(accounts, "[ann]\nName=Ann Lee\nAddress=ann@example.org\nPassword=secret\nMaildir=" +
                        maildir + "\nSendmail=/bin/false\n");
    chmod(accounts.c_str(), 0600);
    setenv("TANDRY_MAIL_ACCOUNTS", accounts.c_str(), 1);
    folder = root + "/user/Mail/";
    fs::create_directories(folder);
    std::memset(&info, 0, sizeof info);
    info.syncType = SYNC_FAST;
    std::strcpy(info.localFolder, folder.c_str());
    settings.SetSystem("Linux Mail");
    settings.SetProfile("ann");
    settings.SetUserAccount("ann");
    settings.SetPassword("secret");
  }
  void TearDown() override { unsetenv("TANDRY_MAIL_ACCOUNTS"); }

  // One session through the shape: logon, the first message read, logoff.
  void Session(const std::string& shape) {
    settings.SetInterface(shape);
    MailThunkRegistration thunk;
    std::unique_ptr<CMailConduit> adapter;
    if (shape == "mapi32") {
      adapter = std::make_unique<CMapiConduit>(nullptr, &info);
    } else if (shape == "mapi") {
      ASSERT_NE(thunk.Register(this), 0);
      adapter = std::make_unique<CMapiThunkConduit>(nullptr, &info, thunk.proc());
    } else {
      adapter = std::make_unique<CVimConduit>(nullptr, &info);
    }
    adapter->UseMailSettings(&settings);
    ASSERT_EQ(adapter->LogonMailSystem(), 0);
    adapter->ClearCurrentDesktopMessage();
    ASSERT_EQ(adapter->FindNextMail(), 0);
    ASSERT_EQ(adapter->ReadMail(), 0);
    ASSERT_NE(adapter->CurrentMessage(), nullptr);
    EXPECT_EQ(adapter->CurrentMessage()->subject, "Caf\xE9 menu");
    EXPECT_EQ(adapter->CurrentMessage()->body.rfind("Soup=\xE9", 0), 0u)
        << adapter->CurrentMessage()->body;
    EXPECT_EQ(adapter->LogoffMailSystem(), 0);
  }

  testsupport::TempHome home;
  std::string folder;
  ConduitRunInfo info{};
  CMailSettings settings;
};

// The thread sanitizer's runtime keeps the first shape it saw mapped after
// its last close; the unload itself is checked in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

TEST_F(ShapeReload, EachShapeLoadsAndUnloadsTwiceWhileTheProviderStays) {
  ASSERT_FALSE(Mapped("libtandrymail.so"));
  const struct {
    const char* shape;
    const char* files[2];
  } kShapes[] = {{"vim32", {"vim32", nullptr}},
                 {"mapi", {"Kernel32", "mapibr16"}},
                 {"mapi32", {"Mapi32", nullptr}}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kShapes) {
      SCOPED_TRACE(std::string(c.shape) + " round " + std::to_string(round));
      Session(c.shape);
      for (const char* file : c.files) {
        if (file == nullptr || kThreadSanitizer) continue;
        EXPECT_FALSE(Mapped(MailLibrary::PathOf(file))) << file;
      }
      EXPECT_TRUE(Mapped("libtandrymail.so"));
    }
  }
}

}  // namespace
