// The conduit library's start-up: the outside libraries initialised once per
// load, in order; the help file found through the registry, asked twice when
// the first buffer is too small; and the help file's name.
#include "conduits/shell/conduit_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

std::vector<std::string> calls;
std::vector<int32_t> askedSizes;
std::string registryText;
int32_t registryAnswer = CONDREG_OK;
int32_t tooSmallAnswers = 0;  // how many first answers say the buffer is too small

int32_t FakeTables() {
  calls.push_back("tables");
  return 0;
}
int32_t FakeDialogs() {
  calls.push_back("dialogs");
  return 0;
}
void FakeClasses() {
  calls.push_back("classes");
}
// Answers like the registry: the text when it fits, else the size needed.
int32_t FakeHelpBase(char* buffer, int32_t* size) {
  askedSizes.push_back(*size);
  if (registryAnswer != CONDREG_OK) return registryAnswer;
  const int32_t needed = static_cast<int32_t>(registryText.size() + 1);
  if (tooSmallAnswers > 0 || *size < needed) {
    if (tooSmallAnswers > 0) --tooSmallAnswers;
    buffer[0] = '\0';
    *size = needed;
    return CONDREG_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, registryText.c_str(), registryText.size() + 1);
  *size = needed;
  return CONDREG_OK;
}

ConduitStartup Fakes() {
  return ConduitStartup{&FakeTables, &FakeDialogs, &FakeHelpBase, &FakeClasses};
}

class ConduitAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    askedSizes.clear();
    registryText = "/usr/share/vorn/Conduits.chm";
    registryAnswer = CONDREG_OK;
    tooSmallAnswers = 0;
    ASSERT_EQ(CConduitApp::StartupCount(), 0);
  }
};

TEST_F(ConduitAppTest, OutsideLibrariesAreInitialisedOncePerLoadInOrder) {
  {
    CConduitApp first(Fakes());
    EXPECT_EQ(CConduitApp::StartupCount(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"tables", "dialogs", "classes"}));
    // A second start-up while the first stands does not initialise again.
    calls.clear();
    EXPECT_TRUE(first.InitInstance());
    EXPECT_EQ(calls, std::vector<std::string>{"classes"});
    EXPECT_EQ(CConduitApp::StartupCount(), 2);
    first.ExitInstance();
  }
  EXPECT_EQ(CConduitApp::StartupCount(), 0);

  // Freed and loaded again: initialised again.
  calls.clear();
  CConduitApp again(Fakes());
  EXPECT_EQ(calls, (std::vector<std::string>{"tables", "dialogs", "classes"}));
}

TEST_F(ConduitAppTest, HelpFileComesFromTheRegistrysBasePath) {
  CConduitApp app(Fakes());
  EXPECT_EQ(app.helpFilePath(), "/usr/share/vorn/Conduits.hlp");
  EXPECT_EQ(askedSizes, std::vector<int32_t>{256});
}

TEST_F(ConduitAppTest, ALongBasePathIsAskedForAgainWithTheSizeNamed) {
  const std::string folder = "/srv/" + std::string(300, 'h');
  registryText = folder + "/Conduits.chm";
  CConduitApp app(Fakes());
  EXPECT_EQ(app.helpFilePath(), folder + "/Conduits.hlp");
  EXPECT_EQ(askedSizes, (std::vector<int32_t>{256, static_cast<int32_t>(registryText.size() + 1)}));
}

TEST_F(ConduitAppTest, NoHelpFileWhenTheRegistryHasNoneAfterTheRetry) {
  struct Case {
    int32_t answer;
    int32_t tooSmall;
    size_t asks;
  };
  for (const Case& c :
       {Case{CONDREG_NOT_FOUND, 0, 1}, Case{CONDREG_BAD_ARGUMENT, 0, 1}, Case{CONDREG_OK, 2, 2}}) {
    SCOPED_TRACE(c.answer);
    askedSizes.clear();
    registryAnswer = c.answer;
    tooSmallAnswers = c.tooSmall;
    CConduitApp app(Fakes());
    EXPECT_EQ(app.helpFilePath(), "");
    EXPECT_EQ(askedSizes.size(), c.asks);
    // The dialogs' help then has nothing to open.
    app.WinHelp(0x2018F);
    EXPECT_TRUE(app.helpRequests().empty());
  }
}

TEST_F(ConduitAppTest, HelpRequestsNameTheFileAndTheContext) {
  CConduitApp app(Fakes());
  app.WinHelp(0x2018F);
  app.WinHelp(7);
  EXPECT_EQ(app.helpRequests(),
            (std::vector<ConduitHelpRequest>{{"/usr/share/vorn/Conduits.hlp", 0x2018F},
                                             {"/usr/share/vorn/Conduits.hlp", 7}}));
}

TEST(HelpFileFromBasePath, OnlyTheFileNamesExtensionIsReplaced) {
  struct Case {
    const char* base;
    const char* help;
  };
  const Case cases[] = {
      {"/usr/share/vorn/Conduits.chm", "/usr/share/vorn/Conduits.hlp"},
      {"/usr/share/vorn/Conduits.en.chm", "/usr/share/vorn/Conduits.en.hlp"},
      {"Conduits.chm", "Conduits.hlp"},
      // A dot in a folder name is not an extension.
      {"/opt/vorn.d/Conduits", "/opt/vorn.d/Conduits.hlp"},
      {"/opt/vorn.d/help/Conduits.chm", "/opt/vorn.d/help/Conduits.hlp"},
      {"/usr/share/vorn/Conduits", "/usr/share/vorn/Conduits.hlp"},
      {"/usr/share/vorn/.chm", "/usr/share/vorn/.hlp"},
      {"", ".hlp"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpFileFromBasePath(c.base), c.help) << c.base;
}

// The real registry, in a home of its own.
TEST(ConduitAppWithRegistry, ReadsTheSuitesHelpBasePath) {
  testsupport::TempHome home;
  ASSERT_EQ(SetHelpBasePath("/opt/vorn.d/help/Conduits.chm"), CONDREG_OK);
  {
    CConduitApp app(ConduitStartup{nullptr, nullptr, &GetHelpBasePath, nullptr});
    EXPECT_EQ(app.helpFilePath(), "/opt/vorn.d/help/Conduits.hlp");
  }
  const std::string longPath = "/opt/" + std::string(400, 'x') + "/Conduits.chm";
  ASSERT_EQ(SetHelpBasePath(longPath.c_str()), CONDREG_OK);
  {
    CConduitApp app(ConduitStartup{nullptr, nullptr, &GetHelpBasePath, nullptr});
    EXPECT_EQ(app.helpFilePath(), "/opt/" + std::string(400, 'x') + "/Conduits.hlp");
  }
  ASSERT_EQ(SetHelpBasePath(nullptr), CONDREG_OK);
  CConduitApp app(ConduitStartup{nullptr, nullptr, &GetHelpBasePath, nullptr});
  EXPECT_EQ(app.helpFilePath(), "");
}

}  // namespace
