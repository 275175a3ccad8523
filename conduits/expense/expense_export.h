// The text export written beside the expense file at every save: the trips
// (categories), the currencies in use, each trip's expenses and all expenses,
// tab-separated, every line ended by carriage return and line feed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "conduits/expense/expense_currencies.h"

class CBaseTable;

// A text by number: the conduit's language library in a run.
using ExpenseTextSource = std::function<std::string(uint32_t id)>;

// Currency values with a name of their own; any other value but these prints
// as no currency, like kNoCurrency, and is not counted among those in use.
inline constexpr int32_t kFirstCustomCurrency = 128;  // custom currencies 1 to 4: 128..131
inline constexpr int32_t kEuroCurrency = 133;
inline constexpr int32_t kNoCurrency = 255;

// The export's bytes for the expense table. `custom` are the custom
// currencies as the handheld's block holds them.
std::string BuildExpenseExport(CBaseTable& table, const CustomCurrencies& custom,
                               const ExpenseTextSource& text);

// The desktop path with its file name's extension, if any, replaced by ".txt";
// a dot in a folder name or at the start of the file name is no extension.
std::string ExpenseExportPath(const std::string& desktopPath);

// Replaces the export of the desktop file at desktopPath, atomically and with
// mode 0600. False when it cannot be written: the old export is then kept.
bool WriteExpenseExport(const std::string& desktopPath, CBaseTable& table,
                        const CustomCurrencies& custom, const ExpenseTextSource& text);
