/*
 * Turns a time into the display text and keeps that text, not the time itself, in the manager's
 * settings. Reading it back therefore needs no conversion, and a later change of time zone does
 * not alter it.
 */
#include "manager/startup/last_sync.h"

#include "manager/startup/manager_settings.h"
#include "manager/strings/tdlang_texts.h"
#include "platform/settings/settings_store.h"
#include "platform/text/format.h"

namespace startup {
namespace {

constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

}  // namespace

std::string FormatLastSyncText(time_t when) {
  tzset();  // localtime_r need not look at TZ again by itself
  tm local{};
  // A time whose year does not fit in tm gives null. The month is checked because it indexes
  // kMonths.
  if (localtime_r(&when, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11) return {};
  // Hours 0 and 12 both show as 12; 15 shows as 3.
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return platform::FormatPrintf("%s %02d,%d:%02d %s", kMonths[local.tm_mon], local.tm_mday, hour,
                                local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

bool RecordLastSync(time_t when) {
  // Empty text means the conversion failed; the stored value is then left alone.
  std::string text = FormatLastSyncText(when);
  return !text.empty() &&
         platform::SettingsStore::ForCurrentUser().SetText(ManagerKey(), "LastSync", text);
}

std::string GetLastSyncText() {
  std::optional<std::string> stored =
      platform::SettingsStore::ForCurrentUser().GetText(ManagerKey(), "LastSync");
  return stored ? *stored : tdlang::OwnText(IDS_LAST_SYNC_NONE);
}

}  // namespace startup
