/*
 * Checks the language library calls against real shared libraries: use counting, error numbers,
 * bounded copies and the match between LSLANG and a compiled-in table. Each library test first
 * points the plug-in folder somewhere with a guard, then opens through one helper that also
 * captures the error number. Successful opens are paired with closes, because the registry is
 * shared by the whole process and a use left over would change the counts a later test sees. The
 * last test needs no library and searches the compiled-in table directly.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/files/paths.h"
#include "suite/vorncmn/own_table.h"
#include "suite/vorncmn/vorncmn.h"
#include "tests/support/temp_home.h"

namespace {

// Only its address is used, as the caller's module argument, which the library ignores.
int gOwnInstance;

// Points the plug-in folder somewhere for one test.
class PluginDirGuard {
 public:
  explicit PluginDirGuard(const char* dir) {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv("TANDRY_PLUGIN_DIR")) old_ = old;
    if (dir) {
      setenv("TANDRY_PLUGIN_DIR", dir, 1);
    } else {
      unsetenv("TANDRY_PLUGIN_DIR");
    }
  }
  ~PluginDirGuard() {
    if (old_.empty()) {
      unsetenv("TANDRY_PLUGIN_DIR");
    } else {
      setenv("TANDRY_PLUGIN_DIR", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

HLANG Open(const char* name, int& error) {
  // No expected result is -1, so a call that left the error number unwritten would fail the test.
  error = -1;
  return OpenLanguageLibrary(name, &gOwnInstance, &error);
}

TEST(LanguageLibrary, CountsUsesPerName) {
  PluginDirGuard dir(TEST_PLUGIN_DIR);
  int error;
  HLANG first = Open("VCTESTLANG", error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(error, 0);
  HLANG second = Open("VCTESTLANG.DLL", error);  // the Windows name is the same library
  EXPECT_EQ(second, first);
  EXPECT_EQ(error, 0);

  // The count goes from 2 to 1, so the library stays loaded and the return value is 0.
  EXPECT_EQ(CloseLanguageLibrary(second, &gOwnInstance), 0);
  EXPECT_EQ(vorncmn::LoadString(first, 30), "thirty");  // still open
  EXPECT_EQ(CloseLanguageLibrary(first, &gOwnInstance), 1);
  // The handle is gone: nothing is read through it.
  EXPECT_EQ(CloseLanguageLibrary(first, &gOwnInstance), 0);
  char buffer[16] = "x";
  // The handle is now a stale address; the library only compares it with the open ones, so passing
  // it here is allowed.
  EXPECT_EQ(LoadLanguageString(first, 30, buffer, sizeof buffer), 0);
  EXPECT_EQ(vorncmn::LoadString(first, 30), "");
  EXPECT_EQ(CloseLanguageLibrary(nullptr, &gOwnInstance), 0);

  HLANG again = Open("VCTESTLANG.so", error);  // loads again after it was freed
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(vorncmn::LoadString(again, 10), "ten: \xE9t\xE9");
  EXPECT_EQ(CloseLanguageLibrary(again, &gOwnInstance), 1);
}

TEST(LanguageLibrary, FailuresGiveNullAndAReason) {
  testsupport::TempHome home;
  // The file exists, so it gets past the missing-file test and fails in dlopen, which gives
  // ENOEXEC and not ENOENT.
  std::ofstream(home.path() + "/BROKEN.so") << "not a library";
  struct Case {
    const char* dir;
    const char* name;
    int error;
  };
  for (const Case& c : {
           // The first three names are well formed and fail at successive steps of loading: no
           // file, no table function, not a library. The others are refused by the name check
           // before a path is built.
           Case{TEST_PLUGIN_DIR, "MISSING", ENOENT},
           Case{TEST_PLUGIN_DIR, "VCNOTABLE", ENOEXEC},  // loads, but has no table
           Case{home.path().c_str(), "BROKEN", ENOEXEC},
           Case{TEST_PLUGIN_DIR, "", EINVAL},
           Case{TEST_PLUGIN_DIR, ".DLL", EINVAL},
           Case{TEST_PLUGIN_DIR, "../plugins/VCTESTLANG", EINVAL},
           Case{TEST_PLUGIN_DIR, "sub/VCTESTLANG", EINVAL},
           Case{TEST_PLUGIN_DIR, "/abs/VCTESTLANG", EINVAL},
           Case{TEST_PLUGIN_DIR, "sub\\VCTESTLANG", EINVAL},
           Case{TEST_PLUGIN_DIR, "..", EINVAL},
           Case{TEST_PLUGIN_DIR, nullptr, EINVAL},
       }) {
    // Made anew in each round, so the previous folder setting is back before the next case begins.
    PluginDirGuard dir(c.dir);
    int error;
    EXPECT_EQ(Open(c.name, error), nullptr) << (c.name ? c.name : "(null)");
    EXPECT_EQ(error, c.error) << (c.name ? c.name : "(null)");
  }
  PluginDirGuard dir(TEST_PLUGIN_DIR);
  EXPECT_EQ(OpenLanguageLibrary("MISSING", &gOwnInstance, nullptr), nullptr);  // out is optional
}

TEST(LanguageLibrary, LoadsStringsLikeLoadString) {
  PluginDirGuard dir(TEST_PLUGIN_DIR);
  int error;
  HLANG lib = Open("VCTESTLANG", error);
  ASSERT_NE(lib, nullptr);
  // The table was written out of order; every id is still found.
  char buffer[32];
  // Lengths count bytes: "ten: " is 5 and the three characters after it take one byte each, which
  // makes 8.
  EXPECT_EQ(LoadLanguageString(lib, 10, buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "ten: \xE9t\xE9");
  EXPECT_EQ(LoadLanguageString(lib, 20, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "twenty %1");
  EXPECT_EQ(LoadLanguageString(lib, 30, buffer, sizeof buffer), 6);

  EXPECT_EQ(LoadLanguageString(lib, 20, buffer, 4), 3);  // cut to the buffer
  EXPECT_STREQ(buffer, "twe");
  // 15 lies between two ids of the table, so the binary search stops at a larger one and must
  // refuse it.
  EXPECT_EQ(LoadLanguageString(lib, 15, buffer, sizeof buffer), 0);  // missing id
  EXPECT_STREQ(buffer, "");
  // With no room at all the buffer is not touched, not even to write a NUL.
  EXPECT_EQ(LoadLanguageString(lib, 10, buffer, 0), 0);
  EXPECT_EQ(LoadLanguageString(lib, 10, nullptr, 8), 0);
  EXPECT_EQ(vorncmn::LoadString(lib, 31), "");
  EXPECT_EQ(vorncmn::LoadString(nullptr, 10), "");
  EXPECT_EQ(CloseLanguageLibrary(lib, &gOwnInstance), 1);
}

// The four lists go into one array, so the uniqueness check below also finds a number used in two
// different lists.
constexpr LangString kTransportTexts[] = {
#define LSTR TANDRY_LANG_ENTRY
#include "core.inc"
#include "serial.inc"
#include "tcp.inc"
#include "vnrp.inc"
#undef LSTR
};
static_assert(LangIdsUnique(kTransportTexts));
constexpr OwnStringTable kOwnTexts = MakeOwnStringTable(kTransportTexts);

TEST(LanguageLibrary, LslangAnswersEveryTransportText) {
  // Null removes the variable for this test, so a folder set in the environment cannot take the
  // place of the real one.
  PluginDirGuard dir(nullptr);  // the real plug-in folder, beside the libraries
  int error;
  HLANG lib = Open("LSLANG", error);
  ASSERT_NE(lib, nullptr) << platform::PluginDir() << " error " << error;
  EXPECT_EQ(vorncmn::LoadString(lib, 100), "Out of memory: a received block was dropped.");
  // Either source may answer for a text at run time, so the two must agree on each id.
  for (const LangString& entry : kTransportTexts) {
    EXPECT_EQ(vorncmn::LoadString(lib, entry.id), entry.text) << entry.id;
  }
  EXPECT_EQ(vorncmn::LoadString(lib, 99), "");
  EXPECT_EQ(CloseLanguageLibrary(lib, &gOwnInstance), 1);
}

TEST(OwnStringTable, FindsByNumber) {
  EXPECT_STREQ(kOwnTexts.Find(100), "Out of memory: a received block was dropped.");
  EXPECT_EQ(kOwnTexts.Find(99), nullptr);
  // The equal ids are the first and the last, so a check of neighbours alone would miss them.
  constexpr LangString twice[] = {{1, "a"}, {2, "b"}, {1, "c"}};
  static_assert(!LangIdsUnique(twice));
  // An empty table has null entries and a count of 0, so the search loop never reads them.
  EXPECT_EQ(OwnStringTable({}).Find(1), nullptr);
}

}  // namespace
