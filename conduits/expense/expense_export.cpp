/*
 * Turns an expense table into a tab-separated text and writes it beside the desktop file.
 * ExportWriter first copies all categories and records out of the table, then Build appends
 * section after section to one string, so the table is walked only once although records are
 * listed twice. Labels and value names come through the caller's text source, custom currency
 * names from the caller's array. The finished text is handed to the atomic file writer in one
 * piece.
 */
#include "conduits/expense/expense_export.h"

#include <array>
#include <ctime>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "conduits/expense/expense_text_ids.h"
#include "platform/files/atomic_file.h"
#include "platform/text/format.h"
#include "suite/rowtab21/rowtab21.h"

namespace {

// Symbols of the built-in currencies, in the handheld's code page.
constexpr std::array<const char*, expense_text::kCountryCount> kSymbols = {
    "$",  "S",    "BF", "RS", "$", "kr", "Mk", "F",   "DM", "$",   "kr",   "IR\xA3",
    "L.", "\xA5", "F",  "$",  "F", "S",  "kr", "Pts", "kr", "SFr", "\xA3", "$"};
constexpr const char* kEuroSymbol = "\x80";

// One record's values, detached from the table so that counting and listing can go over them
// repeatedly.
struct ExportRecord {
  uint32_t id = 0;
  int32_t category = 0;
  time_t date = maxDate;
  int32_t type = 0;
  int32_t payment = 0;
  int32_t currency = kNoCurrency;
  std::array<std::string, kExpenseTextCount> texts;
};

bool IsBuiltIn(int32_t currency) {
  return currency >= 0 && currency < expense_text::kCountryCount;
}
bool IsCustom(int32_t currency) {
  return currency >= kFirstCustomCurrency && currency < kFirstCustomCurrency + kCustomCurrencyCount;
}
// The values WriteCurrencies counts: 0 to 23, 128 to 131 and 133. For others, such as 24 or 255,
// Country gives an empty name.
bool HasName(int32_t currency) {
  return IsBuiltIn(currency) || IsCustom(currency) || currency == kEuroCurrency;
}

// A tab or line break inside a text would split its row, so each becomes one space; a carriage
// return and line feed become two.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// Type 15 reads text 81310 + 15 = 81325; a value of -1 or 28 is outside the 28 types and gives an
// empty name.
std::string NameOf(const ExpenseTextSource& text, uint32_t first, int32_t count, int32_t value) {
  return value >= 0 && value < count ? text(first + static_cast<uint32_t>(value)) : std::string();
}

class ExportWriter {
 public:
  // Keeps references to custom and text, so both must outlive the writer; the table is needed only
  // during construction.
  ExportWriter(CBaseTable& table, const CustomCurrencies& custom, const ExpenseTextSource& text)
      : custom_(custom), text_(text) {
    CCategoryMgr& categories = *table.GetCategoryManager();
    for (CCategory* c = categories.FindFirst(); c != nullptr; c = categories.FindNext())
      categories_.emplace_back(c->GetIndex(), c->GetName());
    CExpenseRecord record(table, 1);
    CBaseIterator it(table);
    // One record object serves as the cursor for the whole walk, which ends at the first non-zero
    // result.
    for (int32_t r = it.FindFirst(record, 0); r == 0; r = it.FindNext(record, 0)) {
      ExportRecord e;
      record.GetRecordId(e.id);
      record.GetCategoryId(e.category);
      record.GetDate(e.date);
      record.GetType(e.type);
      record.GetPaymentMethod(e.payment);
      record.GetCurrency(e.currency);
      // GetText counts the texts from 1, the array from 0.
      for (int32_t n = 0; n < kExpenseTextCount; ++n) record.GetText(n + 1, e.texts[n]);
      records_.push_back(std::move(e));
    }
  }

  // Call once per writer: the result is moved out of out_.
  std::string Build() {
    const std::string end = text_(expense_text::kEnd) + "\r\n";
    out_ += platform::FormatPrintf("%s\t%d\r\n", text_(expense_text::kTrips).c_str(),
                                   static_cast<int>(categories_.size()));
    for (const auto& [index, name] : categories_) out_ += name + "\r\n";
    out_ += end;

    WriteCurrencies();
    out_ += end;

    for (const auto& [index, name] : categories_) {
      int count = 0;
      // Adds 1 for each record of this trip, because the count stands in the heading before the
      // rows.
      for (const ExportRecord& e : records_) count += e.category == index;
      out_ += platform::FormatPrintf("%s\t%s\t%d\r\n", text_(expense_text::kTrip).c_str(),
                                     name.c_str(), count);
      for (const ExportRecord& e : records_)
        if (e.category == index) WriteRecord(e);
      out_ += end;
    }

    out_ += platform::FormatPrintf("%s\t%d\r\n", text_(expense_text::kExpenses).c_str(),
                                   static_cast<int>(records_.size()));
    // Lists every record again, whatever its category. One whose category is not in categories_
    // appears only here, with an empty trip name.
    for (const ExportRecord& e : records_) WriteRecord(e);
    out_ += end;
    // out_ is a member, so a plain return would copy the whole text.
    return std::move(out_);
  }

 private:
  void WriteCurrencies() {
    // The set drops repeats, so three records in one currency count once. Its size must equal the
    // number of rows below, which holds because HasName accepts exactly the values the three
    // passes print.
    std::set<int32_t> used;
    for (const ExportRecord& e : records_)
      if (HasName(e.currency)) used.insert(e.currency);
    out_ += platform::FormatPrintf("%s\t%d\r\n", text_(expense_text::kCurrency).c_str(),
                                   static_cast<int>(used.size()));
    for (int32_t c = 0; c < expense_text::kCountryCount; ++c) {
      // The middle column is left empty here; custom currencies put their third text there.
      if (used.count(c))
        out_ += platform::FormatPrintf("%s\t\t%s\r\n", Country(c).c_str(), kSymbols[c]);
    }
    // The euro's row comes before the custom ones although 133 is greater than 128 to 131.
    if (used.count(kEuroCurrency))
      out_ += platform::FormatPrintf("%s\t\t%s\r\n", Country(kEuroCurrency).c_str(), kEuroSymbol);
    for (int32_t i = 0; i < kCustomCurrencyCount; ++i) {
      if (!used.count(kFirstCustomCurrency + i)) continue;
      const CustomCurrency& c = custom_[i];
      out_ += platform::FormatPrintf("%s\t%s\t%s\r\n", c.label.c_str(), c.third.c_str(),
                                     c.symbol.c_str());
    }
  }

  // Custom value 130 gives the label of custom_[2]; the euro needs its own case because its text
  // number lies after the 24 built-in ones.
  std::string Country(int32_t currency) const {
    if (currency == kEuroCurrency) return text_(expense_text::kCountryEu);
    if (IsCustom(currency)) return custom_[currency - kFirstCustomCurrency].label;
    return NameOf(text_, expense_text::kFirstCountry, expense_text::kCountryCount, currency);
  }

  std::string CategoryName(int32_t index) const {
    for (const auto& [i, name] : categories_)
      if (i == index) return name;
    return {};
  }

  void WriteRecord(const ExportRecord& e) {
    struct tm local {};
    const time_t date = e.date;
    // A date that cannot be converted leaves a zeroed structure, which prints as 1/0/1900.
    if (localtime_r(&date, &local) == nullptr) local = tm{};
    const std::string type =
        NameOf(text_, expense_text::kFirstType, expense_text::kTypeCount, e.type);
    const std::string payment =
        NameOf(text_, expense_text::kFirstPayment, expense_text::kPaymentCount, e.payment);
    std::array<std::string, kExpenseTextCount> texts;
    for (int32_t n = 0; n < kExpenseTextCount; ++n) texts[n] = OneLine(e.texts[n]);
    // tm_mon counts from 0 and tm_year from 1900, so 2, 7 and 99 print as 3/7/1999, without
    // leading zeros. The record number comes last, in decimal.
    out_ += platform::FormatPrintf(
        "%s\t%d/%d/%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%u\r\n", CategoryName(e.category).c_str(),
        local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, type.c_str(), payment.c_str(),
        Country(e.currency).c_str(), texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
        texts[3].c_str(), texts[4].c_str(), e.id);
  }

  const CustomCurrencies& custom_;
  const ExpenseTextSource& text_;
  std::vector<std::pair<int32_t, std::string>> categories_;
  std::vector<ExportRecord> records_;
  std::string out_;
};

}  // namespace

std::string BuildExpenseExport(CBaseTable& table, const CustomCurrencies& custom,
                               const ExpenseTextSource& text) {
  // The writer lives only within this expression, so the references it keeps stay valid.
  return ExportWriter(table, custom, text).Build();
}

std::string ExpenseExportPath(const std::string& desktopPath) {
  const size_t slash = desktopPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = desktopPath.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return (hasExtension ? desktopPath.substr(0, dot) : desktopPath) + ".txt";
}

bool WriteExpenseExport(const std::string& desktopPath, CBaseTable& table,
                        const CustomCurrencies& custom, const ExpenseTextSource& text) {
  // The whole text is built before the file is touched, and mode 0600 lets only the owner read or
  // write it.
  return platform::WriteFileAtomic(ExpenseExportPath(desktopPath),
                                   BuildExpenseExport(table, custom, text), 0600);
}
