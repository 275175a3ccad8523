// The text of the time of the last Tandry operation, shown in the tray tip.
#pragma once

#include <ctime>
#include <string>

namespace startup {

// Local time (the process's TZ) as "December 17,3:45 PM": English month, day
// of two digits, no blank after the comma, 12-hour clock. Empty when the time
// cannot be converted.
std::string FormatLastSyncText(time_t when);
// Stores the text of when as "Tandry Manager" LastSync; false when it cannot.
bool RecordLastSync(time_t when);
// The stored text, or "<none>" when there is none.
std::string GetLastSyncText();

}  // namespace startup
