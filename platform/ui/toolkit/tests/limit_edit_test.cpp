/*
 * Checks an edit field that limits its length while typing and pasting, where a CR LF pair counts
 * as one character. Text and selection are set through the dialog and the edit, a handler is
 * called directly, and the resulting text, caret and beeps are compared. The limit applies to what
 * the field would hold once the selection is replaced. Typing past it is refused with a beep,
 * whereas a paste that is too long first asks in a message box and then keeps what fits.
 */
#include "platform/ui/toolkit/limit_edit.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"
#include "platform/ui/toolkit/tests/toolkit_test_util.h"
#include "platform/ui/toolkit/toolkit_resources.h"

namespace {

using namespace platform::ui;
using toolkit_test::ToolkitTest;

constexpr int kEditId = 142;

struct NameDialog : Dialog {
  NameDialog() : Dialog(101, "New User") {
    AddControl(kEditId, ControlKind::kEdit);
    AddControl(IDOK, ControlKind::kButton, "OK");
  }
};

class LimitEditTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // A fatal failure here keeps the test body from running on an unbound edit.
    ASSERT_TRUE(edit.Attach(dialog, kEditId));
  }
  // Text goes in past the limit check, so a case may start with more than the limit allows. The
  // selection comes second because its positions refer to the new text.
  void Fill(const std::string& text, int selStart, int selEnd) {
    dialog.SetItemText(kEditId, text);
    edit.SetSel(selStart, selEnd);
  }

  NameDialog dialog;
  CLimitEdit edit;
};

// Counting pairs as one means that length and byte position differ: "a\r\nb" has four bytes but a
// length of 3. Order matters too, as LF followed by CR is no pair and counts 2.
TEST_F(LimitEditTest, LengthCountsCrLfAsOne) {
  EXPECT_EQ(CLimitEdit::TextLength(""), 0);
  EXPECT_EQ(CLimitEdit::TextLength("abc"), 3);
  EXPECT_EQ(CLimitEdit::TextLength("a\r\nb"), 3);
  EXPECT_EQ(CLimitEdit::TextLength("\r\n\r\n"), 2);
  EXPECT_EQ(CLimitEdit::TextLength("a\rb\n"), 4);  // a lone CR or LF is a character
  EXPECT_EQ(CLimitEdit::TextLength("\n\r"), 2);
}

// A repeat count is taken whole or not at all: 18 + 3 = 21 is over 20, so none of the three is
// inserted, while 18 + 2 = 20 just fits. "ab\r\ncd" counts 5, so 15 more characters fill the field
// and 14 leave room for one. Tab is not taken either, but without a beep.
TEST_F(LimitEditTest, TypingStopsAtTheLimitWithABeep) {
  struct Case {
    const char* what;
    std::string text;
    int selStart, selEnd;
    uint32_t ch;
    int repeat;
    bool taken;
    std::string after;
    // Kept apart from taken, because a refused Tab makes no sound.
    bool beeps;
  };
  const std::string full(20, 'x');
  const std::vector<Case> cases = {
      {"21st character", full, 20, 20, 'y', 1, false, full, true},
      {"backspace when full", full, 20, 20, VK_BACK, 1, true, std::string(19, 'x'), false},
      {"overtyping a selection", full, 0, 5, 'y', 1, true, "y" + std::string(15, 'x'), false},
      {"tab when full", full, 20, 20, VK_TAB, 1, false, full, false},
      {"repeat beyond the limit", std::string(18, 'x'), 18, 18, 'y', 3, false, std::string(18, 'x'),
       true},
      {"repeat up to the limit", std::string(18, 'x'), 18, 18, 'y', 2, true,
       std::string(18, 'x') + "yy", false},
      {"line breaks count once", "ab\r\ncd" + std::string(15, 'x'), 0, 0, 'y', 1, false,
       "ab\r\ncd" + std::string(15, 'x'), true},
      {"room left behind line breaks", "ab\r\ncd" + std::string(14, 'x'), 0, 0, 'y', 1, true,
       "yab\r\ncd" + std::string(14, 'x'), false},
      {"backspace takes a line break whole", "ab\r\n", 4, 4, VK_BACK, 1, true, "ab", false},
      {"typed in the middle", "abcd", 2, 2, 'y', 1, true, "abycd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Beeps add up in the front-end, so each case starts from an empty record.
    headless().Clear();
    edit.m_nMaxChars = 20;
    Fill(c.text, c.selStart, c.selEnd);
    EXPECT_EQ(edit.OnChar(c.ch, c.repeat), c.taken);
    EXPECT_EQ(edit.text(), c.after);
    EXPECT_EQ(headless().beeps(), c.beeps ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
  }
}

// The key is held back, with a beep, when four things coincide: Ctrl is down, the key is Tab, the
// selection is empty and the field is full. The last three cases each change one of the first
// three.
TEST_F(LimitEditTest, CtrlTabIsRefusedWhenNothingIsSelectedAndTheFieldIsFull) {
  struct Case {
    int selEnd;
    bool ctrl;
    uint32_t key;
    bool passed;
  };
  const std::vector<Case> cases = {
      {20, true, VK_TAB, false},
      {5, true, VK_TAB, true},  // with a selection
      {20, false, VK_TAB, true},
      {20, true, VK_LEFT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selEnd << c.ctrl << c.key);
    headless().Clear();
    edit.m_nMaxChars = 20;
    // An end of 20 stands for a bare caret behind the text; the other value, 5, selects from the
    // start.
    Fill(std::string(20, 'x'), c.selEnd == 20 ? 20 : 0, c.selEnd);
    EXPECT_EQ(edit.OnKeyDown(c.key, c.ctrl), c.passed);
    EXPECT_EQ(headless().beeps().size(), c.passed ? 0u : 1u);
  }
}

// A form feed becomes a line break, but one that ends a longer text is dropped: "one\f" gives
// "one", while "\f" alone gives a break. Room is the limit less the length left after the
// selection is removed. In "abcd" with "bc" selected and a limit of 4, two characters remain, so
// "xy" of "xyz" goes in and gives "axyd".
TEST_F(LimitEditTest, PasteConvertsFormFeedsAndAsksBeforeCuttingShort) {
  enum Asked { kNotAsked, kYes, kNo };
  struct Case {
    const char* what;
    // No value means the clipboard has no text, which is distinct from an empty text, though
    // neither changes the field or asks.
    std::optional<std::string> clipboard;
    std::string text;
    int selStart, selEnd;
    int limit;
    Asked asked;
    std::string after;
    // A byte position, unlike the limit: "xab\r\n" has length 4, yet the caret ends at 5.
    int caret;
    bool beeps;
  };
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  const std::vector<Case> cases = {
      {"two words and a form feed", "one\ftwo", "", 0, 0, 255, kNotAsked, "one\r\ntwo", 8, false},
      {"a trailing form feed", "one\f", "", 0, 0, 255, kNotAsked, "one", 3, false},
      {"a leading form feed", "\fone", "", 0, 0, 255, kNotAsked, "\r\none", 5, false},
      {"a lone form feed", "\f", "", 0, 0, 255, kNotAsked, "\r\n", 2, false},
      {"form feeds side by side", "a\f\fb", "", 0, 0, 255, kNotAsked, "a\r\n\r\nb", 6, false},
      {"over a selection", "12345", "abcdefghij", 0, 5, 10, kNotAsked, "12345fghij", 5, false},
      {"thirty into twenty, yes", thirty, "", 0, 0, 20, kYes, thirty.substr(0, 20), 20, false},
      {"thirty into twenty, no", thirty, "", 0, 0, 20, kNo, "", 0, false},
      {"cut between CR and LF", "ab\r\ncd", "x", 1, 1, 3, kYes, "xab", 3, false},
      {"cut after a whole line break", "ab\r\ncd", "x", 1, 1, 4, kYes, "xab\r\n", 5, false},
      {"a form feed that becomes the cut", "ab\fcd", "", 0, 0, 2, kYes, "ab", 2, false},
      {"inserted at the caret", "xyz", "abcd", 2, 2, 5, kYes, "abxcd", 3, false},
      {"a selection deleted first", "xyz", "abcd", 1, 3, 4, kYes, "axyd", 3, false},
      {"no room: a beep", "xyz", "abcde", 5, 5, 5, kYes, "abcde", 5, true},
      {"no room once the selection goes", "xyz", "abcdef", 0, 1, 5, kYes, "bcdef", 0, true},
      {"a lone CR is a character", "ab\r", "", 0, 0, 2, kYes, "ab", 2, false},
      {"no text on the clipboard", std::nullopt, "abc", 1, 1, 255, kNotAsked, "abc", 1, false},
      {"an empty text", "", "abc", 1, 1, 255, kNotAsked, "abc", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless().Clear();
    // One answer is scripted for the one question expected. The check further down that none is
    // left over shows that the question really took it.
    if (c.asked == kYes) headless().SetScript({Answer::Press(IDYES)});
    if (c.asked == kNo) headless().SetScript({Answer::Press(IDNO)});
    if (c.clipboard) {
      SetClipboardText(*c.clipboard);
    } else {
      EmptyClipboard();
    }
    edit.m_nMaxChars = c.limit;
    Fill(c.text, c.selStart, c.selEnd);

    // A selection is gone even when nothing then fits: "abcdef" with "a" selected and a limit of 5
    // leaves "bcdef", which is full, so the field loses a character, gains none and beeps. A cut
    // never splits a pair: with "x" present, limit 3 gives "xab" and limit 4 gives "xab\r\n".
    edit.DoPaste();
    EXPECT_EQ(edit.text(), c.after);
    EXPECT_EQ(edit.selStart(), c.caret);
    EXPECT_EQ(edit.selEnd(), c.caret);
    EXPECT_EQ(ClipboardText(), c.clipboard);  // the user's text is still there
    EXPECT_EQ(headless().beeps().size(), c.beeps ? 1u : 0u);
    const auto& record = headless().record();
    // Fatal on a wrong count, as the lines below read the first entry.
    ASSERT_EQ(record.size(), c.asked == kNotAsked ? 0u : 1u);
    if (!record.empty()) {
      EXPECT_EQ(record[0].kind, DialogKind::kMessageBox);
      EXPECT_EQ(record[0].caption, "Tandry Manager");
      EXPECT_EQ(record[0].text,
                "The text pasted from the clipboard will be truncated to fit this field. This "
                "operation cannot be undone. Do you wish to continue?");
      // Masked so that just the set of buttons is compared, whatever other flags the box carries.
      EXPECT_EQ(record[0].flags & MB_TYPEMASK, MB_YESNO);
      EXPECT_EQ(headless().ScriptLeft(), 0u);
    }
  }
}

// A failed Attach leaves the edit unbound. Typing is then refused, and a paste changes nothing and
// shows no box, even with text on the clipboard.
TEST_F(LimitEditTest, UnboundEditTakesNothing) {
  CLimitEdit loose;
  EXPECT_FALSE(loose.Attach(dialog, IDOK));  // a button is no edit
  EXPECT_FALSE(loose.OnChar('a'));
  SetClipboardText("abc");
  loose.DoPaste();
  EXPECT_EQ(loose.text(), "");
  EXPECT_TRUE(headless().record().empty());
}

}  // namespace
