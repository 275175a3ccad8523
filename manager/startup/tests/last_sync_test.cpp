/*
 * Checks the wording of the last-sync time in several time zones and its way through the settings.
 * TimeZone switches TZ for one scope, and TempHome gives the storing test settings of its own.
 */
#include "manager/startup/last_sync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/settings/settings_store.h"
#include "tests/support/temp_home.h"

namespace startup {
namespace {

const std::string kManager = "Software\\Quorvane\\Ostra Desktop\\Tandry Manager";

// Sets TZ for its lifetime and puts the old state back; an empty old_ means TZ was not set at all.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // Copied to a string, since setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(LastSync, TextInTheProcesssTimeZone) {
  struct Case {
    const char* tz;
    time_t when;
    const char* text;
  };
  for (const Case& c : {
           // In POSIX zone strings a positive offset lies west of UTC: EST5 turns 15:45 into
           // 10:45, and JST-9 turns it into 00:45 on the next day.
           Case{"UTC0", 1702827900, "December 17,3:45 PM"},  // 2023-12-17 15:45 UTC
           Case{"EST5", 1702827900, "December 17,10:45 AM"},
           Case{"JST-9", 1702827900, "December 18,12:45 AM"},
           Case{"UTC0", 1704413220, "January 05,12:07 AM"},  // two-digit day, midnight hour
           Case{"UTC0", 1720094400, "July 04,12:00 PM"},     // noon
           Case{"EST5EDT,M3.2.0,M11.1.0", 1720094400, "July 04,8:00 AM"},  // summer time
           Case{"EST5EDT,M3.2.0,M11.1.0", 1702827900, "December 17,10:45 AM"},
           Case{"UTC0", -60, "December 31,11:59 PM"},
       }) {
    TimeZone zone(c.tz);
    EXPECT_EQ(FormatLastSyncText(c.when), c.text) << c.tz << " " << c.when;
  }
}

TEST(LastSync, StoredTextOrNone) {
  testsupport::TempHome home;
  TimeZone zone("UTC0");
  EXPECT_EQ(GetLastSyncText(), "<none>");
  // The year of this time does not fit in tm, so the conversion fails and nothing is stored.
  EXPECT_FALSE(RecordLastSync(std::numeric_limits<time_t>::max()));  // not a calendar time
  EXPECT_EQ(GetLastSyncText(), "<none>");
  ASSERT_TRUE(RecordLastSync(1702827900));
  // A second store opened on the file shows that the text was saved under the manager's section.
  platform::SettingsStore file(home.path() + "/config/settings.ini");
  EXPECT_EQ(file.GetText(kManager, "LastSync"), "December 17,3:45 PM");
  EXPECT_EQ(GetLastSyncText(), "December 17,3:45 PM");
}

}  // namespace
}  // namespace startup
