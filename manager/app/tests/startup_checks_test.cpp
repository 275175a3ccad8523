// Start-up stops at each failing check with its box and text.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "manager/app/tests/app_test_support.h"
#include "manager/instance/single_instance.h"
#include "platform/ui/ui_codes.h"

namespace apptest {
namespace {

using platform::ui::MB_ICONMASK;
using platform::ui::MB_ICONSTOP;
using platform::ui::MB_ICONWARNING;

// Makes start-up fail at one check at a time and verifies how it stops: InitInstance returns
// false, the message appears where that check reports it, and no transport has been made where the
// test looks for one. The failure is arranged before InitInstance, through an environment
// variable, the version numbers kept in the fixture, or a first instance already running.
// Environment variables are unset before the assertions, so a failed one cannot pass the setting
// on to later tests.
class StartupChecks : public AppTest {};

TEST_F(StartupChecks, AnOutdatedConduitRegistryStopsWithItsWarning) {
  setenv("TANDRY_TEST_CONDREG_VERSION", "1", 1);
  const bool started = MakeApp().InitInstance();
  unsetenv("TANDRY_TEST_CONDREG_VERSION");
  EXPECT_FALSE(started);
  ASSERT_EQ(headless().record().size(), 1u);
  const auto& box = headless().record()[0];
  EXPECT_EQ(box.text,
            "Warning! The current Conduit Manager (condreg.DLL) is\nolder than the expected "
            "Conduit Manager.\nTerminating Execution.");
  EXPECT_EQ(box.caption, "Tandry Manager");
  // The flags can carry more than the icon, so the mask keeps the icon bits alone for the
  // comparison.
  EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<uint32_t>(MB_ICONWARNING));
  EXPECT_TRUE(factory_.made.empty());
}

// Start-up needs major exactly 2, minor at least 2 and result 0. So 2.5 starts, 3.0 is refused
// although it is newer, and 2.2 is refused when the version call itself returns -1.
TEST_F(StartupChecks, ASyncLibraryOtherThanTwoPointTwoOrLaterStops) {
  struct Case {
    int32_t major, minor, result;
    bool starts;
  } cases[] = {{2, 2, 0, true},  {2, 5, 0, true},  {2, 1, 0, false},
               {3, 0, 0, false}, {1, 9, 0, false}, {2, 2, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " result " << c.result);
    // record()[0] and the size of 1 below must belong to this row, not to an earlier refusal.
    headless().Clear();
    apiMajor_ = c.major, apiMinor_ = c.minor, apiResult_ = c.result;
    app::CTandryApp& app = MakeApp();
    EXPECT_EQ(app.InitInstance(), c.starts);
    if (c.starts) {
      // A row that started is shut down before the next row makes another application.
      app.ExitInstance();
      continue;
    }
    ASSERT_EQ(headless().record().size(), 1u);
    EXPECT_EQ(headless().record()[0].text,
              "The Tandry Manager is not configured correctly.  Please reinstall from your "
              "product CD.");
    EXPECT_EQ(headless().record()[0].flags & MB_ICONMASK, static_cast<uint32_t>(MB_ICONSTOP));
  }
}

TEST_F(StartupChecks, AMissingLanguageLibraryIsReportedAndStops) {
  // An existing but empty folder makes the library's absence the cause of the failure, not a bad
  // path.
  const std::string empty = home_.path() + "/no-plugins";
  std::filesystem::create_directories(empty);
  setenv("TANDRY_PLUGIN_DIR", empty.c_str(), 1);
  testing::internal::CaptureStderr();
  const bool started = MakeApp().InitInstance();
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("TANDRY_PLUGIN_DIR");
  EXPECT_FALSE(started);
  EXPECT_NE(err.find("TDLANG"), std::string::npos) << err;
  EXPECT_EQ(app_->languageLibrary(), nullptr);
  EXPECT_TRUE(factory_.made.empty());  // nothing after the language library ran
}

TEST_F(StartupChecks, ASecondInstancePingsTheFirstAndStops) {
  instance::SingleInstance first;
  ASSERT_EQ(first.Check(), instance::SingleInstance::Outcome::kFirst);
  int pings = 0;
  ASSERT_TRUE(first.StartCommandServer(loop_, [&](const instance::ManagerMessage& m) {
    if (m.message == instance::WM_MANAGER_COMMAND && m.wParam == instance::MGRCMD_PING) ++pings;
    return static_cast<int32_t>(instance::WM_MANAGER_COMMAND);
  }));
  // The first instance answers on this thread's loop, so the second runs beside it.
  bool started = true, another = false;
  // The second application gets its own loop, since loop_ is being run by the test's thread. Its
  // results are read only after join(), and they start out opposite to what is expected, so values
  // left unset would fail.
  std::thread second([&] {
    platform::MessageLoop loop;
    app::AppSeams seams;
    seams.transports = &factory_;
    seams.installCrashNotice = false;
    app::CTandryApp app(loop, {}, seams);
    started = app.InitInstance();
    another = app.anotherInstanceRuns();
  });
  // Handling the ping here lets the second instance get its answer. The loop runs in slices of up
  // to 50 ms and gives up after 20 seconds, so a ping that never comes cannot keep it waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pings == 0 && std::chrono::steady_clock::now() < deadline) loop_.RunOnce(50);
  second.join();
  EXPECT_FALSE(started);
  EXPECT_TRUE(another);
  EXPECT_EQ(pings, 1);
  EXPECT_TRUE(factory_.made.empty());
}

}  // namespace
}  // namespace apptest
