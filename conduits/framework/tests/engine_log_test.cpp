// The engine's log lines: their order and activities, the section header
// before a section's first problem, and the texts in the to-do conduit's words.
#include <cstring>

#include "conduits/framework/tests/engine_parts_support.h"

namespace enginetest {
namespace {

// Holds an engine and one record, so that a message can be logged directly without running a sync.
class EngineLog : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine = std::make_unique<PartsEngine>(&info);
    engine->MakeTables();
    Item item = Filed(5, 1, "Call the bank");
    // Midnight UTC of that day, which the record's description shows as 3/7/1999.
    item.due = 920764800;  // 7 March 1999
    AppendItem(*engine->MainTable(), item);
    record = std::make_unique<CToDoRecord>(*engine->MainTable(), 0);
    // The record object is only bound to the table until FindFirst loads the first row into it;
    // the messages take their description from there.
    CBaseIterator(*engine->MainTable()).FindFirst(*record, 0);
    NewSection();
  }
  // Starts a new section, so that the next problem writes its header again, and then empties the
  // log so that only the lines of the tested message are counted.
  void NewSection() {
    LogWriteLine("", kLogSectionStart, 0);
    log.clear();
  }
  // Only the test that compares wording depends on this; the order and the activities of the lines
  // are checked without loaded texts too.
  bool TextsLoaded() const { return !engine->OwnText(engine_text::kCountLine).empty(); }

  std::unique_ptr<PartsEngine> engine;
  // Declared after the engine and so destroyed before it, while the table it refers to still
  // exists.
  std::unique_ptr<CToDoRecord> record;
};

// One message, given as a call on the engine and the record, with the activity of each line it
// should write. Calls that need no record ignore the second argument.
struct LogCase {
  const char* name;
  std::function<void(CConduitEngine&, CBaseRecord&)> write;
  std::vector<int32_t> activities;
};

// In each row but the last, the first kLogPlain is the section header and the message's own
// activity comes second. Further plain lines are its details: a failed copy to the handheld gives
// the header, the message, the record's description and the advice on memory.
const LogCase kLogCases[] = {
    {"copy to handheld",
     [](auto& e, auto& r) { e.LogCopyToHandheldFailed(r); },
     {kLogPlain, kLogCopyToHandheldFailed, kLogPlain, kLogPlain}},
    {"purge", [](auto& e, auto&) { e.LogPurgeFailed(); }, {kLogPlain, kLogPurgeFailed, kLogPlain}},
    {"delete",
     [](auto& e, auto& r) { e.LogDeleteFailed(r); },
     {kLogPlain, kLogDeleteOnHandheldFailed, kLogPlain, kLogPlain}},
    {"modify",
     [](auto& e, auto& r) { e.LogModifyFailed(r); },
     {kLogPlain, kLogChangeOnHandheldFailed, kLogPlain, kLogPlain}},
    {"copy to desktop",
     [](auto& e, auto& r) { e.LogCopyToDesktopFailed(r); },
     {kLogPlain, kLogCopyToDesktopFailed, kLogPlain}},
    {"category move",
     [](auto& e, auto&) { e.LogCategoryMoveFailed("Home"); },
     {kLogPlain, kLogCategoryRecordsNotMoved, kLogPlain}},
    {"read", [](auto& e, auto&) { e.LogReadFailed(); }, {kLogPlain, kLogReadFailed, kLogPlain}},
    {"sort",
     [](auto& e, auto&) { e.LogSortWarning(); },
     {kLogPlain, kLogSortOrderWarning, kLogPlain}},
    {"archive",
     [](auto& e, auto&) { e.LogArchiveFailed(); },
     {kLogPlain, kLogArchiveFailed, kLogPlain}},
    {"save", [](auto& e, auto&) { e.LogSaveFailed(); }, {kLogPlain, kLogSaveFailed, kLogPlain}},
    {"category limit",
     [](auto& e, auto&) { e.LogCategoryLimit("New"); },
     {kLogPlain, kLogCategoryLimit, kLogPlain}},
    {"category deleted",
     [](auto& e, auto&) { e.LogCategoryDeleted(true, "Home"); },
     {kLogPlain, kLogCategoryDeleted}},
    {"both changed", [](auto& e, auto& r) { e.LogBothChanged(r); }, {kLogPlain, kLogBothChanged}},
    {"both changed, archive",
     [](auto& e, auto& r) { e.LogBothChangedArchive(r); },
     {kLogPlain, kLogBothChangedNoArchive}},
    {"changed and deleted",
     [](auto& e, auto& r) { e.LogChangedAndDeleted(r); },
     {kLogPlain, kLogChangedDeleted}},
    {"handheld records not copied",
     [](auto& e, auto&) { e.LogHandheldRecordsNotCopied(1, 2); },
     {kLogPlain, kLogRecordsNotCopied, kLogPlain}},
    {"desktop records not copied",
     [](auto& e, auto&) { e.LogDesktopRecordsNotCopied(2, 1); },
     {kLogPlain, kLogRecordsNotCopied, kLogPlain}},
    {"restore",
     [](auto& e, auto&) { e.LogRestore(12, 10); },
     {kLogPlain, kLogRecordsNotCopied, kLogPlain}},
    {"text cut", [](auto& e, auto& r) { e.LogTextCut(r); }, {kLogPlain, kLogDateMoved}},
    {"do nothing: no header", [](auto& e, auto&) { e.LogDoNothing(); }, {kLogPlain}},
};

TEST_F(EngineLog, EachMessageHasItsLinesAndActivities) {
  for (const LogCase& c : kLogCases) {
    // Without a new section for each case, only the first message would get a header and the later
    // activity lists would be one entry short.
    NewSection();
    c.write(*engine, *record);
    EXPECT_EQ(LogActivities(), c.activities) << c.name;
  }
}

TEST_F(EngineLog, OneHeaderBeforeTheFirstProblemOfASection) {
  engine->conduitName = [](char* buffer, size_t size) { std::snprintf(buffer, size, "Memo Pad"); };
  engine->LogPurgeFailed();
  engine->LogCategoryDeleted(false, "Home");
  // The purge failure brings the header, its own line and a plain one. The deleted category then
  // adds a single line, so two problems in a section share one header.
  EXPECT_EQ(LogActivities(),
            (std::vector<int32_t>{kLogPlain, kLogPurgeFailed, kLogPlain, kLogCategoryDeleted}));
  EXPECT_EQ(log[0].text, "-- Memo Pad");

  NewSection();
  engine->LogReadFailed();
  // Asserted because the next line reads log[0], which does not exist in an empty log.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].text, "-- Memo Pad");
}

TEST_F(EngineLog, TextsThatFillTheirBuffersAreReadNoFurther) {
  // Fills the name buffer to its last byte and leaves no NUL, so the engine must stop at the
  // buffer's size and not at a terminator.
  engine->conduitName = [](char* buffer, size_t size) { std::memset(buffer, 'n', size); };
  // The callback is given no size, so the 256 here has to match the description buffer that the
  // engine passes.
  engine->describe = [](char* text) { std::memset(text, 'd', 256); };
  engine->LogCopyToDesktopFailed(*record);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "-- " + std::string(256, 'n'));
  // Exactly 256 characters: nothing is cut and nothing from behind the buffer is read.
  EXPECT_EQ(log[2].text, std::string(256, 'd'));
}

TEST_F(EngineLog, TheTextsInTheConduitsWords) {
  if (!TextsLoaded()) GTEST_SKIP() << "the engine loads no texts yet";
  const std::string description = "       Call the bank, Due: 3/7/1999, Priority: 1";

  // The desktop count comes first. With 12 against 10 the handheld lacks records, so the text
  // speaks of restoring from the desktop.
  engine->LogRestore(12, 10);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "-- To Do List",
                            "   - Some Desktop records were not copied to the Vorn organizer. "
                            "Attempting to restore from the desktop.",
                            "     Desktop = 12, Handheld = 10"}));
  NewSection();
  // With the counts the other way round, the desktop has fewer records and the other text is
  // chosen.
  engine->LogRestore(10, 12);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].text, ToDoText(engine_text::kRestoreFromHandheld));
  EXPECT_EQ(log[2].text, "     Desktop = 10, Handheld = 12");

  // One version on each side of the change at 3: major 2 gets the advice on the Memory
  // Application, major 3 the one on the info item.
  for (uint32_t major : {2u, 3u}) {
    NewSection();
    engine->SetRomMajor(major);
    engine->LogCopyToHandheldFailed(*record);
    EXPECT_EQ(
        LogTexts(),
        (std::vector<std::string>{
            "-- To Do List",
            "   - Could not copy the following record to the Vorn organizer:", description,
            major >= 3 ? "     Your Vorn organizer may be full.  Please select the info item "
                         "from the Vorn organizer's Applications screen menu."
                       : "     Your Vorn organizer may be full.  Check the organizer's Memory "
                         "Application."}));
  }

  NewSection();
  // Both messages fall into one section, so the expected lines hold a single header. The limit in
  // the text is 15 because Unfiled takes one of the sixteen slots.
  engine->LogCategoryLimit("New");
  engine->LogCategoryMoveFailed("Home");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "-- To Do List",
                            "   - Only 15 categories are allowed.  All records in category 'New'",
                            "     were changed to 'Unfiled'.",
                            "   - Could not move the records in category 'Home' to 'Unfiled'.",
                            "     Please check your connections and try again."}));

  NewSection();
  engine->LogBothChanged(*record);
  // The message, the description and the advice form one log line with line feeds inside it, so
  // there are two entries and not four.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].text,
            "   - The following record was modified on both the Vorn organizer and the Desktop:\n" +
                description +
                "\n       This record will be duplicated on each platform. Delete the unwanted "
                "record and Tandry again.");

  NewSection();
  engine->LogDoNothing();
  // This line carries the conduit's name itself, which is why no "-- " header comes before it.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"To Do List - sync configured to Do Nothing"}));
}

}  // namespace
}  // namespace enginetest
