// The run log: one heading before the first problem, the item's name once
// before its first message, the first nonzero code kept, and the closing
// lines that tell a clean run from a failed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduits/netsettings/conduit_log.h"
#include "conduits/netsettings/netsettings_texts.h"
#include "conduits/netsettings/tests/netsettings_test_support.h"

namespace {

using netsettest::CapturedLog;

// Runs a CConduitLog by hand and compares what it wrote with an exact list of lines, each an
// activity number and a text. The CapturedLog is set up before the log it watches, so no line is
// missed, and Lines() cuts the captured lines down to the two fields compared. The lists are
// compared after Close(), because the closing lines depend on what was logged before it.
struct Line {
  int activity;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const CapturedLog& captured) {
  std::vector<Line> out;
  for (const tdlog::Line& l : captured.lines) out.push_back({l.activity, l.text});
  return out;
}

// GoogleTest finds this printer by argument lookup, so it has to stay in the namespace of Line.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{" << l.activity << ", \"" << l.text << "\"}";
}

TEST(ConduitLog, NoLineAtAllGivesTheClosingText) {
  CapturedLog captured;
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  log.SetDetail(true);
  log.Close();
  EXPECT_EQ(Lines(captured),
            (std::vector<Line>{{19, ""}, {-1, "OK Install Service Templates"}, {20, ""}}));
  EXPECT_EQ(log.errorCode(), 0);
}

// A message turns the heading to "ERROR" even with code 0, while the closing activity follows the
// code: here it is still 20.
TEST(ConduitLog, MessagesGoUnderTheHeadingAndTheirItem) {
  CapturedLog captured;
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  log.SetDetail(true);
  log.SetCurrentItem("one.svt");
  log.LogTextMessage(netset_text::kUnknownCommand, "frob", 0);
  log.LogMessage(netset_text::kCantWrite, 0);
  log.SetCurrentItem("");  // an item without a name writes no name line
  log.LogTextMessage(netset_text::kCantOpenFile, "/x", 0);
  // Null ends the item, so the next text is indented by two blanks; under the nameless item it was
  // still four.
  log.SetCurrentItem(nullptr);
  log.LogTextMessage(netset_text::kCantRemoveFile, "/y", 0);
  log.Close();
  EXPECT_EQ(Lines(captured), (std::vector<Line>{
                                 {19, ""},
                                 {22, "ERROR Install Service Templates"},
                                 {22, "  one.svt"},
                                 {22, "    Unknown or unsupported command (ignored): frob"},
                                 {22, "    Can't write preferences to database."},
                                 {22, "    Can't open file /x"},
                                 {22, "  Can't remove script file /y"},
                                 {20, ""},
                             }));
}

TEST(ConduitLog, TheFirstNonzeroCodeIsKeptAndEndsTheSectionAsFailed) {
  CapturedLog captured;
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  log.WriteLogLine("plain", 0);
  log.WriteLogLine("first", 7);
  log.WriteLogLine("second", 9);
  log.SetCurrentItem("item");
  // Under an item and without detail a code 0 text is dropped, though the item's name is still
  // written. "plain", also code 0 but outside an item, does appear, with activity -1.
  log.WriteLogLine("hidden without detail", 0);
  log.Close();
  EXPECT_EQ(log.errorCode(), 7);
  EXPECT_EQ(Lines(captured), (std::vector<Line>{
                                 {19, ""},
                                 {-1, "ERROR Install Service Templates"},
                                 {-1, "  plain"},
                                 {22, "  first"},
                                 {22, "  second"},
                                 {22, "  item"},
                                 {21, ""},
                             }));
}

TEST(ConduitLog, TextsComeFromTheOwnTableWithoutALanguageLibrary) {
  CConduitLog log(nullptr, netset_text::kHeading, netset_text::kClosing);
  std::string text;
  EXPECT_TRUE(log.LoadLogText(text, netset_text::kName));
  EXPECT_EQ(text, "Install Service Templates");
  // An id the table lacks also empties the string, which still held the name from the call before.
  EXPECT_FALSE(log.LoadLogText(text, 81799));
  EXPECT_TRUE(text.empty());
}

}  // namespace
