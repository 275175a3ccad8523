// A save cut off at any step, by an abort or by the process dying, leaves the
// old table or the new one in the file, never a mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/rowtab21/rowtab_store.h"
#include "suite/rowtab21/tests/store_test_support.h"
#include "tests/support/temp_home.h"

namespace {

using rowtabtest::AddItem;
using rowtabtest::Descriptions;

// The test loops count with this variable, so the hooks read the current round's step from it.
int gStopAt = 0;
// CountSteps overwrites this at each step, so after a full save it holds the number of the last
// step.
int gSteps = 0;

bool CountSteps(int step) {
  gSteps = step;
  return true;
}
// False at the chosen step makes SaveTo give up with kRowtabWriteFailed.
bool AbortAt(int step) {
  return step != gStopAt;
}
bool DieAt(int step) {
  // _exit runs no destructors or exit handlers, so nothing gets to roll back or close the file
  // first.
  if (step == gStopAt) _exit(0);
  return true;
}

void Fill(CToDoTable& table, const std::string& text, int rows, const std::string& string) {
  table.PurgeAllRecords();
  for (int i = 0; i < rows; ++i) AddItem(table, static_cast<uint32_t>(i + 1), text);
  table.SetTableString(string);
  table.GetCategoryManager()->DeleteAllCategories(1);
  table.GetCategoryManager()->Add(new CCategory(1, 1, text));
}

// "old" or "new" when the file holds exactly that table, else "mixed".
std::string Which(const std::string& path) {
  CToDoTable table;
  if (table.OpenFrom(path, 0) != 0) return "unreadable";
  const auto rows = Descriptions(table);
  CCategory* c = nullptr;
  table.GetCategoryManager()->FindIndex(1, c);
  const std::string cat = c ? c->GetName() : "";
  // Row count, descriptions, table string and category must all agree: 40 "new" rows with an "old"
  // category are "mixed".
  if (rows == std::vector<std::string>(3, "old") && table.GetTableString() == "old" && cat == "old")
    return "old";
  if (rows == std::vector<std::string>(40, "new") && table.GetTableString() == "new" &&
      cat == "new")
    return "new";
  return "mixed";
}

class RowtabSaveCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = home_.path() + "/todo.tdb";
    Fill(old_, "old", 3, "old");
    Fill(new_, "new", 40, "new");
    ASSERT_EQ(old_.SaveTo(path_), 0);
    // Counted while saving over an existing old table, the same save that the tests cut off, so
    // the step numbers match theirs.
    RowtabSetSaveHook(CountSteps);
    ASSERT_EQ(new_.SaveTo(path_), 0);
    RowtabSetSaveHook(nullptr);
    ASSERT_GT(gSteps, 40);
  }
  // Also needed when a failed ASSERT leaves a test while its hook is still set.
  void TearDown() override { RowtabSetSaveHook(nullptr); }
  testsupport::TempHome home_;
  std::string path_;
  CToDoTable old_, new_;
};

TEST_F(RowtabSaveCrash, AnAbortAtAnyStepKeepsTheOldTable) {
  const int steps = gSteps;
  for (gStopAt = 1; gStopAt <= steps; ++gStopAt) {
    SCOPED_TRACE(gStopAt);
    ASSERT_EQ(old_.SaveTo(path_), 0);
    RowtabSetSaveHook(AbortAt);
    EXPECT_EQ(new_.SaveTo(path_), kRowtabWriteFailed);
    RowtabSetSaveHook(nullptr);
    ASSERT_EQ(Which(path_), "old");
  }
}

TEST_F(RowtabSaveCrash, DyingAtAnyStepLeavesOldOrNew) {
  const int steps = gSteps;
  int olds = 0;
  // The extra round, steps + 1, never reaches gStopAt, so the child's save completes.
  for (gStopAt = 1; gStopAt <= steps + 1; ++gStopAt) {
    SCOPED_TRACE(gStopAt);
    ASSERT_EQ(old_.SaveTo(path_), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child has its own copy of new_ and gStopAt, and must leave through _exit or it would go
    // on running tests as a second process.
    if (child == 0) {
      RowtabSetSaveHook(DieAt);
      const int32_t rc = new_.SaveTo(path_);
      _exit(rc == 0 ? 1 : 2);  // only past the last step
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    const std::string which = Which(path_);
    if (gStopAt <= steps) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(which, "old");  // the commit never ran
      olds += which == "old";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(which, "new");
    }
  }
  EXPECT_EQ(olds, steps);
}

}  // namespace
