/*
 * Checks what the headless front-end writes to stderr for a prompt and its outcome, when it stays
 * silent, and what Clear drops. Most tests show a real message box and read stderr through a
 * StderrCapture; one fills a ShownDialog by hand and formats it with PromptLine and OutcomeLine.
 * The fixture starts with echo off, so a test that expects output turns it on or installs a
 * front-end of its own.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/message_box.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

using namespace platform::ui;
using ui_test::StderrCapture;
using ui_test::UiTest;

class HeadlessTest : public UiTest {};

TEST_F(HeadlessTest, EachPromptAndItsOutcomeGoToStderrOnALineEach) {
  headless().SetEcho(true);
  headless().SetScript({Answer::Press(IDNO)});
  StderrCapture capture;
  MessageBox(0, "Sync now?\n\"Jane\" waits.", "Tandry", MB_YESNO | MB_ICONQUESTION);
  // The one scripted answer went to the first box, so this one ends "by default".
  MessageBox(0, "Done.", "Tandry", MB_OK | MB_SYSTEMMODAL);
  EXPECT_EQ(capture.text(),
            "ui: box \"Tandry\": \"Sync now?\\n\\\"Jane\\\" waits.\" (flags 0x24)\n"
            "ui: \"Tandry\" -> 7 (press 7 by script)\n"
            "ui: box \"Tandry\": \"Done.\" (flags 0x1000)\n"
            "ui: \"Tandry\" -> 1 (press 1 by default)\n");
}

TEST_F(HeadlessTest, DialogPromptListsItsVisibleTexts) {
  ShownDialog entry;
  entry.templateId = 20034;
  entry.modal = true;
  entry.caption = "Tandry Problem";
  entry.flags = MB_SYSTEMMODAL;
  auto control = [](int id, ControlKind kind, std::string text, bool visible = true) {
    Control c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.visible = visible;
    return c;
  };
  // Neither 7, which is hidden, nor 8, which is visible but has no text, gets a place in the
  // expected line.
  entry.controls = {
      control(1, ControlKind::kButton, "OK"), control(10032, ControlKind::kButton, "&View Log"),
      control(7, ControlKind::kStatic, "hidden", false), control(8, ControlKind::kEdit, "")};
  EXPECT_EQ(PromptLine(entry),
            "ui: dialog 20034 \"Tandry Problem\" | 1:\"OK\" | 10032:\"&View Log\" (system-modal)");
  // A typed answer also carries a press, here 1, and both are told as one answer by script.
  entry.answers = {{Answer::Type(8, "a\tb"), true}, {Answer::TimeOut(), false}};
  entry.result = IDTIMEOUT;
  entry.scriptMismatch = true;
  EXPECT_EQ(OutcomeLine(entry),
            "ui: \"Tandry Problem\" -> 101 (type 8 \"a\\tb\", press 1 by script; time-out by "
            "default) [script answer did not fit]");
}

TEST_F(HeadlessTest, EchoCanBeSilenced) {
  StderrCapture capture;
  MessageBox(0, "quiet", "c", MB_OK);  // the fixture turned echo off
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(headless().record().size(), 1u);
}

TEST_F(HeadlessTest, QuietVariableSilencesANewFrontEnd) {
  struct Case {
    const char* value;
    bool echoes;
  };
  for (const Case& c : {Case{"1", false}, Case{"0", true}, Case{"", true}}) {
    SCOPED_TRACE(c.value);
    // Set before the front-end is built and unset before the box is shown, so the value must be
    // read in the constructor.
    setenv("TANDRY_UI_QUIET", c.value, 1);
    HeadlessFrontEnd fresh;
    unsetenv("TANDRY_UI_QUIET");
    SetFrontEnd(&fresh);
    StderrCapture capture;
    MessageBox(0, "t", "c", MB_OK);
    EXPECT_EQ(!capture.text().empty(), c.echoes);
    // The front-end lives only for this pass, so it is uninstalled before it goes out of scope.
    SetFrontEnd(nullptr);
  }
}

TEST_F(HeadlessTest, ClearForgetsRecordAndScript) {
  // One IDCANCEL is used and one is left over; had Clear kept it, the last box would return
  // IDCANCEL instead of its default.
  headless().SetScript({Answer::Press(IDCANCEL), Answer::Press(IDCANCEL)});
  EXPECT_EQ(MessageBox(0, "t", "c", MB_OKCANCEL), IDCANCEL);
  headless().Clear();
  EXPECT_TRUE(headless().record().empty());
  EXPECT_EQ(headless().ScriptLeft(), 0u);
  EXPECT_EQ(MessageBox(0, "t", "c", MB_OKCANCEL), IDOK);
}

}  // namespace
