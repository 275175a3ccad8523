/*
 * Compares the texts of the language library with the table compiled into the program. The fixture
 * opens the library for each test and closes it afterwards, and the tests read from it through
 * Text. The last test uses no fixture, because OwnText must answer with no library open.
 */
#include <gtest/gtest.h>

#include "platform/text/format.h"

#include <cstdio>
#include <string>

#include "manager/strings/tdlang_ids.h"
#include "manager/strings/tdlang_texts.h"
#include "platform/files/paths.h"
#include "suite/vorncmn/vorncmn.h"

namespace {

// Only its address is used: the same pointer goes to the open and to the matching close.
int gOwnInstance;

class ManagerLanguageLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    int error = -1;
    lib_ = OpenLanguageLibrary("TDLANG.DLL", &gOwnInstance, &error);
    ASSERT_NE(lib_, nullptr) << platform::PluginDir() << " error " << error;
  }
  void TearDown() override { CloseLanguageLibrary(lib_, &gOwnInstance); }
  std::string Text(unsigned id) const { return vorncmn::LoadString(lib_, id); }
  HLANG lib_ = nullptr;
};

TEST_F(ManagerLanguageLibrary, AnswersEveryTextOfTheOwnTable) {
  const OwnStringTable& own = tdlang::OwnTexts();
  // An empty table would let the loop below pass without comparing anything.
  ASSERT_GT(own.count, 0u);
  for (uint32_t i = 0; i < own.count; ++i) {
    EXPECT_EQ(Text(own.entries[i].id), own.entries[i].text) << own.entries[i].id;
    // An id without a text loads as "", so equality alone would also accept a blank entry.
    EXPECT_FALSE(Text(own.entries[i].id).empty()) << own.entries[i].id;
  }
  EXPECT_EQ(Text(2), "");
}

TEST_F(ManagerLanguageLibrary, TitleIsTheFirstLineOfStringOne) {
  std::string title = Text(IDS_TITLE);
  // Without a line break, find gives npos and substr would return the whole text.
  ASSERT_NE(title.find('\n'), std::string::npos);
  EXPECT_EQ(title.substr(0, title.find('\n')), "Tandry Manager");
  EXPECT_EQ(static_cast<unsigned>(IDS_TITLE), 1u);
}

TEST_F(ManagerLanguageLibrary, TextsKeepTheirLineBreaksBlanksAndPlaceholders) {
  EXPECT_EQ(Text(IDS_OLD_CONDUIT_REGISTRY),
            "Warning! The current Conduit Manager (condreg.DLL) is\n"
            "older than the expected Conduit Manager.\n"
            "Terminating Execution.");
  EXPECT_EQ(Text(IDS_NOT_CONFIGURED),
            "The Tandry Manager is not configured correctly.  Please reinstall from your "
            "product CD.");  // two blanks after the first sentence
  // The blank at the end belongs to the text; trimming on load would show up here.
  EXPECT_EQ(Text(IDS_TRAY_TIP_PREFIX), "Last Tandry: ");
  EXPECT_EQ(Text(IDS_LAST_SYNC_NONE), "<none>");
  EXPECT_EQ(Text(IDS_PROBLEM_INTERRUPTED),
            "The Tandry operation was interrupted. Some of your data was NOT backed up.\n\nFor "
            "details, click 'View Log' below.");

  EXPECT_EQ(platform::FillTableText(Text(61544), {std::string("Tandry Problem"), int64_t{59}}),
            "Tandry Problem (59 seconds until dismissed)");
  // Compares the first 27 characters only, so the rest of this text is not checked.
  EXPECT_EQ(Text(317).substr(0, 27), "The text pasted from the cl");
}

TEST(ManagerOwnTexts, AnswerWithoutTheLanguageLibrary) {
  EXPECT_EQ(tdlang::OwnText(IDS_LAST_SYNC_NONE), "<none>");
  EXPECT_EQ(tdlang::OwnText(static_cast<TdlangId>(2)), "");
}

}  // namespace
