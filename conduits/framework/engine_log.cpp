/*
 * Turns each event of a sync run into a short group of log lines. A problem method first calls
 * LogSectionHeader, then writes a headline under its own activity code and, where there is more to
 * say, plain lines with the record, a hint or the counts. The conduit's hooks supply the section
 * name and the record's description through fixed buffers. Texts are fetched by number, and those
 * that need names or counts inside them are mostly filled by position. The header has to come
 * before the headline, because it is written only while the section has no problem counted.
 */
#include <array>
#include <cstring>

#include "conduits/framework/conduit_engine.h"
#include "conduits/framework/engine_text_ids.h"
#include "platform/text/format.h"
#include "suite/tdlog/tdlog.h"

namespace {

// DescribeRecord is given no size and may use 256 bytes, so this must not become smaller.
constexpr size_t kTextBufferSize = 256;

void Line(const std::string& text, LogActivity activity) {
  LogWriteLine(text.c_str(), activity, 0);
}

// What a conduit wrote into a text buffer, never read past its end.
std::string BufferText(const std::array<char, kTextBufferSize>& buffer) {
  // A hook that fills all 256 bytes leaves no NUL; strnlen then stops at the buffer's size and the
  // text has 256 characters.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::string ConduitName(CConduitEngine& engine) {
  // Zeroed first, so a hook that writes nothing gives an empty name.
  std::array<char, kTextBufferSize> name{};
  engine.GetLogConduitName(name.data(), name.size());
  return BufferText(name);
}

std::string Describe(CConduitEngine& engine, CBaseRecord& record) {
  std::array<char, kTextBufferSize> text{};
  engine.DescribeRecord(record, text.data());
  return BufferText(text);
}

}  // namespace

void CConduitEngine::LogSectionHeader() {
  // Only the low 16 bits decide: a count of 0x00030000 still gets a header, 0x00000001 does not.
  // Several problems in one section thus share one header.
  if ((LogCountProblems() & 0xFFFF) != 0) return;
  Line("-- " + ConduitName(*this), kLogPlain);
}

void CConduitEngine::LogDoNothing() {
  // No section header here: the conduit's name is part of the line itself.
  Line(ConduitName(*this) + " - " + LanguageText(engine_text::kDoNothing), kLogPlain);
}

void CConduitEngine::LogCopyToHandheldFailed(CBaseRecord& record) {
  LogSectionHeader();
  Line(LanguageText(engine_text::kCopyToHandheldFailed), kLogCopyToHandheldFailed);
  Line(Describe(*this, record), kLogPlain);
  // The major version is the top byte of romVersion: 0x03000000 gives 3 and the ROM 3 hint,
  // 0x02000000 gives 2 and the other one. A version still at zero also gets the other one.
  Line(LanguageText(RomMajorVersion() >= 3 ? engine_text::kHandheldFullHintRom3
                                           : engine_text::kHandheldFullHint),
       kLogPlain);
}

void CConduitEngine::LogPurgeFailed() {
  LogSectionHeader();
  Line(LanguageText(engine_text::kPurgeFailed), kLogPurgeFailed);
  Line(LanguageText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogDeleteFailed(CBaseRecord& record) {
  LogSectionHeader();
  Line(LanguageText(engine_text::kDeleteFailed), kLogDeleteOnHandheldFailed);
  Line(Describe(*this, record), kLogPlain);
  Line(LanguageText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogModifyFailed(CBaseRecord& record) {
  LogSectionHeader();
  Line(LanguageText(engine_text::kModifyFailed), kLogChangeOnHandheldFailed);
  Line(Describe(*this, record), kLogPlain);
  Line(LanguageText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogCopyToDesktopFailed(CBaseRecord& record) {
  LogSectionHeader();
  Line(LanguageText(engine_text::kCopyToDesktopFailed), kLogCopyToDesktopFailed);
  Line(Describe(*this, record), kLogPlain);
}

void CConduitEngine::LogCategoryMoveFailed(const std::string& name) {
  LogSectionHeader();
  Line(platform::FormatPositional(OwnText(engine_text::kCategoryMoveFailed), {name}),
       kLogCategoryRecordsNotMoved);
  Line(OwnText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogReadFailed() {
  LogSectionHeader();
  Line(LanguageText(engine_text::kReadFailed), kLogReadFailed);
  Line(LanguageText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogSortWarning() {
  LogSectionHeader();
  Line(LanguageText(engine_text::kSortWarning), kLogSortOrderWarning);
  Line(LanguageText(engine_text::kCheckConnections), kLogPlain);
}

void CConduitEngine::LogArchiveFailed() {
  LogSectionHeader();
  Line(LanguageText(engine_text::kArchiveFailed), kLogArchiveFailed);
  Line(LanguageText(engine_text::kDiskFullHint), kLogPlain);
}

void CConduitEngine::LogSaveFailed() {
  LogSectionHeader();
  Line(LanguageText(engine_text::kSaveFailed), kLogSaveFailed);
  Line(LanguageText(engine_text::kDiskFullHint), kLogPlain);
}

// SyncCategories calls this when the handheld list has no free index. By then it has already
// mapped the category's desktop records to index 0.
void CConduitEngine::LogCategoryLimit(const std::string& name) {
  LogSectionHeader();
  // Joined by hand, not filled by position: a category Work ends the line with 'Work' in quotes.
  Line(LanguageText(engine_text::kCategoryLimit) + " '" + name + "'", kLogCategoryLimit);
  Line(LanguageText(engine_text::kCategoryLimitChanged), kLogPlain);
}

// With onHandheld true the category leaves the handheld's list, after its records were moved to
// another slot. With false it is a desktop category that the handheld knows by neither name nor id
// and whose name was not changed on the desktop.
void CConduitEngine::LogCategoryDeleted(bool onHandheld, const std::string& name) {
  LogSectionHeader();
  // The two words come from different sources, the handheld's from the own table and the desktop's
  // through LanguageText. CountLine pairs them the same way.
  const std::string side =
      onHandheld ? OwnText(engine_text::kHandheldWord) : LanguageText(engine_text::kDesktopWord);
  Line(platform::FormatPositional(OwnText(engine_text::kCategoryDeleted), {side, name}),
       kLogCategoryDeleted);
}

void CConduitEngine::LogBothChanged(CBaseRecord& record) {
  LogSectionHeader();
  // The description is an argument of the text, so this problem takes one line where the failure
  // methods above use a separate one.
  Line(platform::FormatPositional(OwnText(engine_text::kBothChanged), {Describe(*this, record)}),
       kLogBothChanged);
}

void CConduitEngine::LogBothChangedArchive(CBaseRecord& record) {
  LogSectionHeader();
  Line(platform::FormatPositional(OwnText(engine_text::kBothChangedArchive),
                                  {Describe(*this, record)}),
       kLogBothChangedNoArchive);
}

void CConduitEngine::LogChangedAndDeleted(CBaseRecord& record) {
  LogSectionHeader();
  Line(platform::FormatPositional(OwnText(engine_text::kChangedAndDeleted),
                                  {Describe(*this, record)}),
       kLogChangedDeleted);
}

namespace {

// The argument order is fixed: desktop word, desktop count, handheld word, handheld count. A
// changed order here needs the same change in the own table's text.
std::string CountLine(const CConduitEngine& engine, int32_t desktopCount, int32_t handheldCount) {
  return platform::FormatPositional(
      engine.OwnText(engine_text::kCountLine),
      {engine.LanguageText(engine_text::kDesktopWord), int64_t{desktopCount},
       engine.OwnText(engine_text::kHandheldWord), int64_t{handheldCount}});
}

}  // namespace

// The counts are reported as given and not compared; the caller decides that records were left
// out. LogRestore does compare them.
void CConduitEngine::LogHandheldRecordsNotCopied(int32_t desktopCount, int32_t handheldCount) {
  LogSectionHeader();
  Line(OwnText(engine_text::kHandheldRecordsNotCopied), kLogRecordsNotCopied);
  Line(CountLine(*this, desktopCount, handheldCount), kLogPlain);
}

void CConduitEngine::LogDesktopRecordsNotCopied(int32_t desktopCount, int32_t handheldCount) {
  LogSectionHeader();
  Line(OwnText(engine_text::kDesktopRecordsNotCopied), kLogRecordsNotCopied);
  Line(CountLine(*this, desktopCount, handheldCount), kLogPlain);
}

void CConduitEngine::LogRestore(int32_t desktopCount, int32_t handheldCount) {
  // Equal counts write nothing, not even a section header, which is why this test comes first.
  if (desktopCount == handheldCount) return;
  LogSectionHeader();
  // The side with more records is named as the source: 12 on the desktop and 40 on the handheld
  // give the text for restoring from the handheld, 40 and 12 the one for the desktop.
  Line(OwnText(desktopCount < handheldCount ? engine_text::kRestoreFromHandheld
                                            : engine_text::kRestoreFromDesktop),
       kLogRecordsNotCopied);
  Line(CountLine(*this, desktopCount, handheldCount), kLogPlain);
}

// A cut text changed the record on its way, as a date moved to 1970 does.
void CConduitEngine::LogTextCut(CBaseRecord& record) {
  LogSectionHeader();
  Line(platform::FormatPositional(OwnText(engine_text::kTextCut), {Describe(*this, record)}),
       kLogDateMoved);
}
