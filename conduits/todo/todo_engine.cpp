/*
 * Fits the record framework to to-do items: it supplies the adaptor, table and record objects the
 * framework asks for, the archive extension and the to-do log texts. A date moved during
 * conversion comes back through FilterConvertError, which logs the item as DescribeRecord words it
 * and lets the run go on.
 */
#include "conduits/todo/todo_engine.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "conduits/framework/engine_text_ids.h"
#include "conduits/todo/todo_adaptor.h"
#include "platform/text/format.h"
#include "suite/tdlog/tdlog.h"
#include "suite/vorncmn/own_table.h"

namespace {

// The include expands to one table entry for each text, through the LSTR macro defined just for
// it. A number used twice stops the build at the assertion below.
constexpr LangString kEntries[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "conduits/todo/strings/todo.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kEntries), "two to-do texts share a number");
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kEntries);

constexpr size_t kDescribedChars = 20;

}  // namespace

const OwnStringTable& ToDoOwnTexts() {
  return kOwnTexts;
}

void RegisterToDoTableClass() {
  RegisterTableClass(CDllToDoTable::kClassName,
                     [] { return std::unique_ptr<CBaseTable>(new CDllToDoTable()); });
}

CToDoEngine::CToDoEngine(ConduitCallback callback, const ConduitRunInfo* info,
                         HLANG languageLibrary)
    : CConduitEngine(callback, info, languageLibrary, kOwnTexts) {
  adaptor_ = std::make_unique<CToDoAdaptor>();
  recordBufferSize_ = kToDoRecordBuffer;
}

int32_t CToDoEngine::CreateTable(std::unique_ptr<CBaseTable>& table) {
  // The nothrow form turns a lack of memory into a null pointer and so into -1, instead of an
  // exception.
  table.reset(new (std::nothrow) CDllToDoTable());
  return table ? 0 : -1;
}

int32_t CToDoEngine::CreateRecord(std::unique_ptr<CBaseRecord>& record, CBaseTable& table,
                                  int16_t recordFlag) {
  record.reset(new (std::nothrow) CToDoRecord(table, recordFlag));
  return record ? 0 : -1;
}

void CToDoEngine::SetArchiveExtension() {
  std::strcpy(archiveExtension_, ".TDA");
}

void CToDoEngine::DescribeRecord(CBaseRecord& record, char* text) {
  auto* item = dynamic_cast<CToDoRecord*>(&record);
  if (item == nullptr || text == nullptr) return;
  std::string description;
  item->GetDescription(description);
  time_t due = maxDate;
  item->GetDueDate(due);
  int32_t priority = 0;
  item->GetPriority(priority);

  // substr takes at most 20 characters and accepts a shorter or empty description as it is.
  std::string line = "       " + description.substr(0, kDescribedChars) + ", Due: ";
  struct tm local {};
  if (due == maxDate) {
    line += OwnText(kToDoNoDueDateText);
  } else if (localtime_r(&due, &local) != nullptr) {
    // tm counts months from 0 and years from 1900, so tm_mon 2, tm_mday 7 and tm_year 124 print as
    // 3/7/2024. If localtime_r fails, the date is left blank.
    line += platform::FormatPrintf("%.1ld/%.1ld/%.4ld", static_cast<long>(local.tm_mon + 1),
                                   static_cast<long>(local.tm_mday),
                                   static_cast<long>(local.tm_year + 1900));
  }
  line += platform::FormatPrintf(", Priority: %d", priority);
  // The size is fixed at 256, so a caller's buffer must hold at least that much, as the one in
  // FilterConvertError does.
  CopyText(text, 256, line);
}

void CToDoEngine::GetLogConduitName(char* buffer, size_t size) {
  CopyText(buffer, size, OwnText(kToDoNameText));
}

int32_t CToDoEngine::FilterConvertError(int32_t error, CBaseRecord& record) {
  // Other codes are reduced to 0 or 1: 0 stays 0, and a failure such as kUnpackRecordFailed
  // becomes 1. Only a moved date goes on to be logged and then counts as success.
  if (error != kDateTranslated) return error != 0;
  LogSectionHeader();
  char description[256] = {};
  DescribeRecord(record, description);
  const std::string line = platform::FormatPositional(OwnText(kToDoDateMovedText), {description});
  LogWriteLine(line.c_str(), kLogDateMoved, 0);
  return 0;
}
