// Numbers of the mail settings' texts (conduits/mail/strings/mail_settings.inc).
#pragma once

#include <cstdint>

namespace mail_settings_text {
inline constexpr uint32_t kName = 81600;           // "Mail", the log heading's name
inline constexpr uint32_t kNotConfigured = 81601;  // the one-time warning
}  // namespace mail_settings_text
