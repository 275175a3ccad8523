// Numbers of the expense conduit's own texts (strings/expense.inc), beside the
// engine's (conduits/framework/engine_text_ids.h).
#pragma once

#include <cstdint>

namespace expense_text {
inline constexpr uint32_t kName = 81300;  // "Expense"
// The export's labels.
inline constexpr uint32_t kTrips = 81301;
inline constexpr uint32_t kCurrency = 81302;
inline constexpr uint32_t kTrip = 81303;
inline constexpr uint32_t kExpenses = 81304;
inline constexpr uint32_t kEnd = 81305;
// Names of the byte fields' values: first number and how many follow.
inline constexpr uint32_t kFirstType = 81310;  // types 0 to 27
inline constexpr int32_t kTypeCount = 28;
inline constexpr uint32_t kFirstPayment = 81340;  // payment methods 0 to 6
inline constexpr int32_t kPaymentCount = 7;
inline constexpr uint32_t kFirstCountry = 81350;  // built-in currencies 0 to 23
inline constexpr int32_t kCountryCount = 24;
inline constexpr uint32_t kCountryEu = 81374;  // currency 133
}  // namespace expense_text
