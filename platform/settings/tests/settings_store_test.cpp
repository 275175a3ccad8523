/*
 * Runs the settings store against real files in a temporary home and checks what it answers, what
 * reaches the disk and what survives a failure. A store answers from its own memory, so tests that
 * need proof of the file open another store on the same path or compare the raw bytes. Failures
 * are forced through the write and lock hooks, a lock held elsewhere, or something other than a
 * readable file at the path. The hooks are set through free functions and not tied to a test
 * object, so the fixture clears them after each test.
 */
#include "platform/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/files/atomic_file.h"
#include "platform/files/locked_file.h"
#include "platform/files/paths.h"
#include "platform/files/read_file.h"
#include "platform/files/tests/child_processes.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

const std::string kManager = "Software\\Quorvane\\Ostra Desktop\\Tandry Manager";

class Settings : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a hook left set does not reach the next test.
  void TearDown() override {
    SetAtomicWriteHookForTest(nullptr);
    SetLockHookForTest(nullptr);
  }
  std::string FileBytes() {
    std::string bytes;
    // EXPECT is needed here, since the ASSERT macros only work in functions returning void.
    EXPECT_TRUE(ReadFile(path_, kMaxSettingsFileBytes, bytes));
    return bytes;
  }
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void WriteBytes(const std::string& bytes) {
    ASSERT_TRUE(MakeDirs(DirName(path_)));
    ASSERT_TRUE(WriteFileAtomic(path_, bytes));
  }
  testsupport::TempHome home_;
  // Must stay below home_: members are initialised in declaration order, and this one reads
  // home_.path().
  std::string path_ = home_.path() + "/config/settings.ini";
};

TEST_F(Settings, EveryByteRoundTripsThroughTheFile) {
  std::string all;
  // Starts at 1 because the zero byte has its own case below, where the length 8 is given so that
  // the literal is not cut at the zero.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string odd[] = {
      all,          "a=b=c",         "\nfirst\r\nsecond\n",       "  blanks  ",
      "\"quoted\"", "back\\slash\\", std::string("nul\0byte", 8), "\\x41\\n"};
  {
    SettingsStore store(path_);
    for (size_t i = 0; i < std::size(odd); ++i) {
      // Each text serves as both name and value, so both sides of the line are escaped. all[200]
      // holds byte 201, so the key ends in the bytes 201 to 255.
      ASSERT_TRUE(store.SetText("Odd\\Key " + all.substr(200), odd[i], odd[i]));
    }
    ASSERT_TRUE(store.SetText("Odd", " = name with = and blanks ", ""));
  }
  // A new store has only the file to go by, so these answers prove what was written, not what was
  // remembered.
  SettingsStore again(path_);
  for (const std::string& text : odd) {
    EXPECT_EQ(again.GetText("odd\\key " + all.substr(200), text), text);
  }
  EXPECT_EQ(again.GetText("Odd", " = NAME with = and blanks "), "");
  // The file is one line per key and value: nothing escaped spilled over.
  std::string bytes = FileBytes();
  // The 9 values are the eight texts under the first key and the one under "Odd". A line break
  // written raw, as from "\nfirst\r\nsecond\n", would push the count above 12.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 + 9 + 1);  // keys, values, a blank
}

TEST_F(Settings, ReadsAndRewritesTheHandWrittenForm) {
  // Mixes what a person might type: forward slashes, stray blanks, capital hex digits, CRLF line
  // ends and a line that is no value.
  WriteBytes(
      "; kept comment\n"
      "[Software/Quorvane/Ostra Desktop/Tandry Manager]\n"
      "\"Local\"=dword:00000001\n"
      "  \"ModemInitString\" = \"AT&F\\r\\x01\xE9\"  \n"
      "\"Empty\"=\"\"\n"
      "not a value line\n"
      "\"Big\"=dword:FFFFFFFE\n"
      "\n"
      "[Software/Quorvane/Ostra Desktop/Tandry Manager/Notifiers]\r\n"
      "\"Bad escape\"=\"\\q\"\r\n"
      "\"Crlf\"=\"x\"\r\n");
  SettingsStore store(path_);
  EXPECT_EQ(store.GetNumber(kManager, "Local"), 1u);
  EXPECT_EQ(store.GetText(kManager, "ModemInitString"), "AT&F\r\x01\xE9");
  EXPECT_EQ(store.GetText(kManager, "Empty"), "");
  EXPECT_EQ(store.GetNumber(kManager, "Big"), 0xFFFFFFFEu);
  // ReadQuotedText accepts no \q, so the value has no text, yet its line must survive the rewrite
  // below.
  EXPECT_EQ(store.GetText(kManager + "\\Notifiers", "Bad escape"), std::nullopt);
  EXPECT_EQ(store.GetText(kManager + "\\Notifiers", "Crlf"), "x");

  // One change rewrites the whole file. "local" finds "Local" and keeps that spelling, and 0x2A
  // becomes 0000002a. Lines that were understood come out in the regular form, while the two that
  // were not keep their bytes, including the carriage return after the bad escape.
  ASSERT_TRUE(store.SetNumber(kManager, "local", 0x2A));
  EXPECT_EQ(FileBytes(),
            "; kept comment\n"
            "\n"
            "[Software/Quorvane/Ostra Desktop/Tandry Manager]\n"
            "\"Local\"=dword:0000002a\n"
            "\"ModemInitString\"=\"AT&F\\r\\x01\xE9\"\n"
            "\"Empty\"=\"\"\n"
            "not a value line\n"
            "\"Big\"=dword:fffffffe\n"
            "\n"
            "[Software/Quorvane/Ostra Desktop/Tandry Manager/Notifiers]\n"
            "\"Bad escape\"=\"\\q\"\r\n"
            "\"Crlf\"=\"x\"\n");
}

TEST_F(Settings, AbsentEmptyAndTypes) {
  SettingsStore store(path_);
  EXPECT_EQ(store.GetText(kManager, "ModemInitString"), std::nullopt);
  EXPECT_EQ(store.GetText(kManager, "ModemInitString", "default"), "default");
  ASSERT_TRUE(store.SetText(kManager, "ModemInitString", ""));
  EXPECT_EQ(store.GetText(kManager, "ModemInitString"), "");
  // The default stands in for an absent value only, not for an empty one.
  EXPECT_EQ(store.GetText(kManager, "ModemInitString", "default"), "");

  ASSERT_TRUE(store.SetNumber(kManager, "Activity", 0));
  EXPECT_EQ(store.GetNumber(kManager, "Activity"), 0u);
  EXPECT_EQ(store.GetText(kManager, "Activity"), std::nullopt);    // a number is not a text
  EXPECT_EQ(store.GetNumber(kManager, "ModemInitString", 7), 7u);  // nor the other way
  ASSERT_TRUE(store.SetText(kManager, "Activity", "1"));           // a value may change type
  // The new entry replaces the old one whole, so no number is left behind under the name.
  EXPECT_EQ(store.GetNumber(kManager, "Activity"), std::nullopt);
  EXPECT_EQ(store.GetText(kManager, "Activity"), "1");
}

TEST_F(Settings, KeysMatchRegardlessOfCaseAndSeparator) {
  SettingsStore store(path_);
  ASSERT_TRUE(store.SetNumber("Software\\Quorvane\\Ostra Desktop\\Tandry Manager", "Local", 1));
  // Besides case, these vary doubled, leading and trailing separators, which must all lead to the
  // same key.
  for (const char* spelling : {"software/quorvane/ostra desktop/tandry manager",
                               "SOFTWARE\\Quorvane/OSTRA DESKTOP\\\\Tandry Manager\\",
                               "/Software//Quorvane/Ostra Desktop/Tandry Manager"}) {
    EXPECT_EQ(store.GetNumber(spelling, "LOCAL"), 1u) << spelling;
  }
  ASSERT_TRUE(store.SetNumber("software/quorvane/ostra desktop/tandry manager", "LOCAL", 2));
  EXPECT_EQ(store.ValueNames(kManager), std::vector<std::string>{"Local"});  // first spelling kept
  EXPECT_EQ(store.GetNumber(kManager, "Local"), 2u);
}

TEST_F(Settings, SubKeysValueNamesAndDeletion) {
  SettingsStore store(path_);
  // "Suite\Conduits" is never set itself; it exists only as part of longer paths, so SubKeys and
  // KeyExists have to derive it from them.
  ASSERT_TRUE(store.SetText("Suite\\Conduits\\Expense", "Name", "costcond.so"));
  ASSERT_TRUE(store.SetText("Suite\\Conduits\\ToDo\\Deep", "Name", "x"));
  // Lands in the key made above despite its case, so "Expense" is listed once below and holds both
  // names.
  ASSERT_TRUE(store.SetText("suite\\conduits\\expense", "Priority", "2"));
  ASSERT_TRUE(store.SetText("Suite", "Version", "1"));

  EXPECT_EQ(store.SubKeys("Suite"), std::vector<std::string>{"Conduits"});
  EXPECT_EQ(store.SubKeys("SUITE/conduits"), (std::vector<std::string>{"Expense", "ToDo"}));
  EXPECT_EQ(store.SubKeys(""), std::vector<std::string>{"Suite"});
  EXPECT_EQ(store.ValueNames("Suite\\Conduits\\Expense"),
            (std::vector<std::string>{"Name", "Priority"}));
  EXPECT_TRUE(store.KeyExists("Suite\\Conduits\\ToDo"));  // holds only a sub-key
  EXPECT_FALSE(store.KeyExists("Suite\\Conduit"));        // a prefix is not a key

  ASSERT_TRUE(store.DeleteValue("Suite\\Conduits\\Expense", "NAME"));
  // The first deletion ignored case, so the exact spelling now finds nothing.
  EXPECT_FALSE(store.DeleteValue("Suite\\Conduits\\Expense", "Name"));
  EXPECT_EQ(store.ValueNames("Suite\\Conduits\\Expense"), std::vector<std::string>{"Priority"});

  ASSERT_TRUE(store.DeleteKey("Suite\\Conduits"));
  EXPECT_FALSE(store.KeyExists("Suite\\Conduits"));
  EXPECT_FALSE(store.KeyExists("Suite\\Conduits\\ToDo\\Deep"));
  // Deleting a sub-key must leave the parent's own values alone.
  EXPECT_EQ(store.GetText("Suite", "Version"), "1");
  EXPECT_FALSE(store.DeleteKey("Suite\\Conduits"));

  ASSERT_TRUE(store.DeleteKey("Suite\\Other\\Leaf") == false);
  ASSERT_TRUE(store.SetText("Top\\Only\\Child", "v", "1"));
  ASSERT_TRUE(store.DeleteKey("Top\\Only\\Child"));
  EXPECT_TRUE(store.KeyExists("Top\\Only"));  // the parent stays
  EXPECT_FALSE(store.DeleteKey(""));

  // Shows that the kept parent, which holds no values, was written to the file and not just held
  // in memory.
  SettingsStore again(path_);
  EXPECT_TRUE(again.KeyExists("Top\\Only"));
  EXPECT_EQ(again.SubKeys("Suite"), std::vector<std::string>{});
}

TEST_F(Settings, AnotherWritersChangesAreKept) {
  SettingsStore first(path_);
  SettingsStore second(path_);
  ASSERT_TRUE(first.SetText(kManager, "A", "from first"));
  EXPECT_EQ(second.GetText(kManager, "A"), std::nullopt);  // memory until reloaded
  ASSERT_TRUE(second.SetText(kManager, "B", "from second"));
  EXPECT_EQ(second.GetText(kManager, "A"), "from first");  // the change re-read the file

  // This store still holds the model from its own save, made before B was written.
  EXPECT_EQ(first.GetText(kManager, "B"), std::nullopt);
  ASSERT_TRUE(first.Reload());
  EXPECT_EQ(first.GetText(kManager, "B"), "from second");
  SettingsStore third(path_);
  // The order is that of the file: B was appended to a key that already held A.
  EXPECT_EQ(third.ValueNames(kManager), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Settings, FailedSaveKeepsFileAndMemoryAlike) {
  SettingsStore store(path_);
  ASSERT_TRUE(store.SetText(kManager, "Kept", "yes"));
  std::string before = FileBytes();
  // Returning false at kRename stops the write at the step that would put the new contents in
  // place of the old.
  SetAtomicWriteHookForTest([](AtomicWriteStep s) { return s != AtomicWriteStep::kRename; });
  EXPECT_FALSE(store.SetText(kManager, "Lost", "no"));
  // The erase was made on Change's working copy, so after the failed save memory goes back to what
  // was read and "Kept" is still there.
  EXPECT_FALSE(store.DeleteValue(kManager, "Kept"));
  SetAtomicWriteHookForTest(nullptr);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(store.GetText(kManager, "Lost"), std::nullopt);
  EXPECT_EQ(store.GetText(kManager, "Kept"), "yes");
}

TEST_F(Settings, UnreadableFileIsNeverReplaced) {
  // Makes path_ itself a folder, with another inside whose survival is checked at the end.
  ASSERT_TRUE(MakeDirs(path_ + "/in the way"));  // the file's place is a folder
  SettingsStore store(path_);
  // The read fails with an error other than ENOENT, so it is not taken for an empty store.
  EXPECT_FALSE(store.Reload());
  EXPECT_FALSE(store.SetText(kManager, "A", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(path_ + "/in the way"));
}

TEST_F(Settings, TwoProcessesChangingAtOnceKeepEveryChange) {
  constexpr int kChanges = 300;
  std::string path = path_;
  // Each side opens its own store, so only the file and its lock connect them. A failure is passed
  // on as a return code and checked after both have ended.
  std::vector<int> codes = testsupport::RunTogether(2, [&](int who) {
    SettingsStore store(path);
    for (int i = 0; i < kChanges; ++i) {
      // Names run from "p0-0" to "p1-299" without overlap, so neither side overwrites the other
      // and a lost update shows as fewer than 600 names.
      std::string name = "p" + std::to_string(who) + "-" + std::to_string(i);
      if (!store.SetNumber(kManager, name, static_cast<uint32_t>(i))) return 1;
    }
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  SettingsStore after(path_);
  EXPECT_EQ(after.ValueNames(kManager).size(), 2u * kChanges);
  EXPECT_EQ(after.GetNumber(kManager, "p1-299"), 299u);
}

TEST_F(Settings, AFailedLockIsAFailedChange) {
  SettingsStore store(path_);
  ASSERT_TRUE(store.SetText(kManager, "Kept", "yes"));
  std::string before = FileBytes();
  SetLockHookForTest([] { return false; });
  // Cleared first, so that the value checked below comes from this call.
  errno = 0;
  EXPECT_FALSE(store.SetText(kManager, "Lost", "no"));
  EXPECT_EQ(errno, ENOLCK);
  // A set of either type and a deletion all go through Change, so the one failing lock stops each
  // of them.
  EXPECT_FALSE(store.SetNumber(kManager, "Kept", 1));
  EXPECT_FALSE(store.DeleteKey(kManager));
  SetLockHookForTest(nullptr);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(store.GetText(kManager, "Lost"), std::nullopt);
  EXPECT_EQ(store.GetText(kManager, "Kept"), "yes");
}

TEST_F(Settings, ALockHeldElsewhereFailsTheChangeAfterTheWait) {
  SettingsStore store(path_);
  ASSERT_TRUE(store.SetText(kManager, "Kept", "yes"));
  std::string before = FileBytes();
  // The lock is on a file beside the settings file, not on the settings file itself, which a save
  // replaces.
  testsupport::LockHolder other(path_ + ".lock");
  ASSERT_TRUE(other.held());
  auto start = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_FALSE(store.SetText(kManager, "Lost", "no"));
  // A lock that was waited for in vain differs from the ENOLCK of a lock that failed outright.
  EXPECT_EQ(errno, EWOULDBLOCK);
  // Only a lower bound is tested, so a slow machine does not fail it, and steady_clock is
  // unaffected by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(store.GetText(kManager, "Lost"), std::nullopt);
}

TEST_F(Settings, WhatStandsInTheFilesPlaceIsNeitherReadNorReplaced) {
  ASSERT_TRUE(MakeDirs(DirName(path_)));
  {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);  // no writer: a blocking open would wait
    SettingsStore store(path_);
    errno = 0;
    EXPECT_FALSE(store.Reload());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(store.SetText(kManager, "A", "x"));
    // A save would have left a regular file here, so the file type shows that the pipe was not
    // replaced.
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Frees the path for the oversized file of the second half.
    ASSERT_EQ(unlink(path_.c_str()), 0);
  }
  // Over the cap: refused whole, not cut, and kept.
  std::string big = "[" + kManager + "]\n\"Local\"=dword:00000001\n;";
  // Brings the size to 1048577, one byte over the cap of 1048576. The filler only lengthens the
  // last line, a comment, so size is the sole reason to refuse the file.
  big += std::string(kMaxSettingsFileBytes + 1 - big.size(), 'x');
  ASSERT_TRUE(WriteFileAtomic(path_, big));
  SettingsStore store(path_);
  // The value sits at the very front, so it would be found if the first part of the file were
  // used.
  EXPECT_EQ(store.GetNumber(kManager, "Local"), std::nullopt);
  errno = 0;
  EXPECT_FALSE(store.SetNumber(kManager, "Local", 0));
  EXPECT_EQ(errno, EFBIG);
  std::string bytes;
  // Read with the file's own size as the limit, since kMaxSettingsFileBytes would refuse it.
  ASSERT_TRUE(ReadFile(path_, big.size(), bytes));
  EXPECT_EQ(bytes, big);
  big.pop_back();  // at the cap it reads
  ASSERT_TRUE(WriteFileAtomic(path_, big));
  ASSERT_TRUE(store.Reload());
  EXPECT_EQ(store.GetNumber(kManager, "Local"), 1u);
}

TEST_F(Settings, OpeningTheStoreSweepsTemporaryFilesOfCrashedWrites) {
  ASSERT_TRUE(MakeDirs(DirName(path_)));
  // Yields a process number that is no longer in use. The child leaves by _exit, so it runs none
  // of the exit handlers inherited from the test program.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended child keeps its process number and would still seem to exist.
  waitpid(gone, nullptr, 0);
  std::string stray = DirName(path_) + "/.settings.ini.tmp-" + std::to_string(gone) + "-Ab12Cd";
  // Carries this process's own number, standing for a write still under way, which the sweep must
  // leave alone.
  std::string live = DirName(path_) + "/.settings.ini.tmp-" + std::to_string(getpid()) + "-Ab12Cd";
  std::ofstream(stray) << "partial";
  std::ofstream(live) << "being written";
  SettingsStore store(path_);
  EXPECT_FALSE(std::filesystem::exists(stray));
  EXPECT_TRUE(std::filesystem::exists(live));
}

TEST_F(Settings, CurrentUserStoreFollowsTandryHome) {
  SettingsStore& store = SettingsStore::ForCurrentUser();
  EXPECT_EQ(store.filePath(), path_);
  ASSERT_TRUE(store.SetNumber(kManager, "Local", 1));
  EXPECT_TRUE(FileExists(path_));
  {
    testsupport::TempHome other;
    SettingsStore& same = SettingsStore::ForCurrentUser();
    // References handed out earlier must stay usable, so the object is the same although its path
    // and contents have changed.
    EXPECT_EQ(&same, &store);
    EXPECT_EQ(same.filePath(), other.path() + "/config/settings.ini");
    EXPECT_EQ(same.GetNumber(kManager, "Local"), std::nullopt);
  }
  // The path has changed back, so the store loads the first file again and the 1 comes from disk.
  EXPECT_EQ(SettingsStore::ForCurrentUser().GetNumber(kManager, "Local"), 1u);
}

}  // namespace
}  // namespace platform
