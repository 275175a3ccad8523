/*
 * Drives the conduit registry through its public calls and checks both the answers and what lands
 * in the settings file. Tests make a TempHome before touching the registry, register conduits from
 * plain structs, then read back through the queries or through a second store opened on the same
 * file. Enumeration has a required order: a count fixes the list, and indexes then refer to that
 * list until the next count. Later tests write entries directly into the store, or from a second
 * process, to cover unfinished, foreign and concurrent registrations.
 */
#include "suite/condreg/conduits.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/settings/settings_store.h"
#include "suite/condreg/condreg.h"
#include "tests/support/temp_home.h"

namespace {

// Parent of one subkey per conduit. The subkey is named by the creator's four bytes in upper-case
// hex, so "memo" is stored under 6D656D6F.
const std::string kConduits = "Software\\Quorvane\\Ostra Desktop\\Conduits";
const std::string kCore = "Software\\Quorvane\\Ostra Desktop\\Core";

// What another process would read: the settings file as it now stands.
platform::SettingsStore Reread() {
  // Builds a new store on each call instead of using ForCurrentUser, so assertions do not depend
  // on what the shared instance holds in memory. The path is also worked out anew, which lets it
  // follow the config folder of the current test.
  return platform::SettingsStore(platform::JoinPath(platform::ConfigDir(), "settings.ini"));
}

// Gives the smallest registration that is accepted: the six optional texts after the file name are
// null. The initialisers are positional, so a change to the field order of CondRegConduit must be
// matched here. The struct refers to the caller's texts, which must live until RegisterConduit
// returns.
CondRegConduit Conduit(const char* creator, int32_t priority, const char* file = "lib.so") {
  return CondRegConduit{creator,  CONDREG_KIND_APPLICATION,
                        priority, file,
                        nullptr,  nullptr,
                        nullptr,  nullptr,
                        nullptr,  nullptr};
}

// What one text query gave back: its result code, the buffer up to the first terminator, and the
// size the call left behind.
struct Answer {
  int32_t result;
  std::string text;
  int32_t size;
};

using TextQuery = int32_t (*)(const char*, char*, int32_t*);

// Fills the buffer with '#' first, so a query that leaves it untouched shows up as a run of '#'
// and cannot pass for an empty text. The size goes in as the capacity and comes back as the length
// needed or used, terminator included.
Answer Ask(TextQuery query, const char* creator, int32_t capacity = 512) {
  std::string buffer(static_cast<size_t>(capacity), '#');
  int32_t size = capacity;
  int32_t result = query(creator, buffer.data(), &size);
  return {result, buffer.c_str(), size};
}

// Lists the creators in the order the registry gives them. The count comes first because it takes
// the list that the indexes refer to, so calling this also refreshes the enumeration for the calls
// that follow.
std::vector<std::string> Enumerated() {
  std::vector<std::string> creators;
  int32_t count = CountRegisteredConduits();
  for (int32_t i = 0; i < count; ++i) {
    char creator[8];
    // Set again on each turn, because the call overwrites it with the size used, which is 5 for a
    // four-character creator.
    int32_t size = sizeof creator;
    // EXPECT rather than ASSERT, since a fatal GoogleTest assertion cannot be used in a function
    // that returns a value.
    EXPECT_EQ(GetRegisteredCreatorByIndex(i, creator, &size), CONDREG_OK);
    creators.push_back(creator);
  }
  return creators;
}

// Fills all ten fields with values that can be told apart where their types allow, then asks for
// each one by its own query. A query that read the wrong value would mostly show up as a different
// text.
TEST(RegisteredConduits, EveryValueIsStoredAndAnswered) {
  testsupport::TempHome home;
  CondRegConduit c{"memo",
                   CONDREG_KIND_SYSTEM,
                   3,
                   "memocond.so",
                   "MemoPad",
                   "Memo Pad",
                   "MemoPad",
                   "Software\\Quorvane\\Memo",
                   "memopad.dat",
                   "MemoDB"};
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);

  EXPECT_EQ(CountRegisteredConduits(), 1);
  EXPECT_EQ(GetConduitKind("memo"), CONDREG_KIND_SYSTEM);
  // Starts at a value no registration can hold, so the check below proves that the call wrote it.
  int32_t priority = -1;
  EXPECT_EQ(GetConduitPriority("memo", &priority), CONDREG_OK);
  EXPECT_EQ(priority, 3);
  uint32_t creator = 0;
  EXPECT_EQ(GetConduitCreatorNumber("memo", &creator), CONDREG_OK);
  EXPECT_EQ(creator, 0x6D656D6Fu);  // 'm' 'e' 'm' 'o', the first in the top byte
  struct Case {
    TextQuery query;
    std::string text;
  };
  for (const Case& q :
       {Case{GetConduitFileName, "memocond.so"}, Case{GetConduitExtraName, "MemoPad"},
        Case{GetConduitTitle, "Memo Pad"}, Case{GetConduitDirectory, "MemoPad"},
        Case{GetConduitSettingsKey, "Software\\Quorvane\\Memo"},
        Case{GetConduitLocalFile, "memopad.dat"}, Case{GetConduitRemoteDatabase, "MemoDB"}}) {
    Answer a = Ask(q.query, "memo");
    EXPECT_EQ(a.result, CONDREG_OK) << q.text;
    EXPECT_EQ(a.text, q.text);
    // The size counts the terminator: "MemoDB" has 6 characters and reports 7.
    EXPECT_EQ(a.size, static_cast<int32_t>(q.text.size() + 1));
  }
  // In the file, under the creator's bytes, so that another program sees it.
  platform::SettingsStore file = Reread();
  EXPECT_EQ(file.GetText(kConduits + "\\6D656D6F", "File"), "memocond.so");
  EXPECT_EQ(file.GetNumber(kConduits + "\\6D656D6F", "Kind"), 1u);
  EXPECT_EQ(file.GetNumber(kConduits + "\\6D656D6F", "Priority"), 3u);
}

// Pins down two different rules for a missing value: text queries report not found and leave an
// empty string in the buffer, while number queries leave the caller's variable as it was.
TEST(RegisteredConduits, MissingValuesAndUnknownCreatorsGiveEmptyTexts) {
  testsupport::TempHome home;
  CondRegConduit c = Conduit("todo", 1);
  c.title = "";  // empty stores none, as null does
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  for (TextQuery q : {GetConduitExtraName, GetConduitTitle, GetConduitDirectory,
                      GetConduitSettingsKey, GetConduitLocalFile, GetConduitRemoteDatabase}) {
    Answer a = Ask(q, "todo");
    EXPECT_EQ(a.result, CONDREG_NOT_FOUND);
    EXPECT_EQ(a.text, "");
    Answer unknown = Ask(q, "none");
    EXPECT_EQ(unknown.result, CONDREG_NOT_FOUND);
    EXPECT_EQ(unknown.text, "");
  }
  EXPECT_EQ(Ask(GetConduitFileName, "none").result, CONDREG_NOT_FOUND);
  EXPECT_EQ(GetConduitKind("none"), CONDREG_NOT_FOUND);
  // 77 is a marker that must survive both failed calls.
  int32_t priority = 77;
  uint32_t number = 77;
  EXPECT_EQ(GetConduitPriority("none", &priority), CONDREG_NOT_FOUND);
  EXPECT_EQ(GetConduitCreatorNumber("none", &number), CONDREG_NOT_FOUND);
  EXPECT_EQ(priority, 77);
  EXPECT_EQ(number, 77u);
}

// A second registration of the same creator is a full replacement, not a merge: values it leaves
// null are removed, not kept from the first. With the priority unchanged at 2, "addr" also stays
// ahead of "date", although it was written last.
TEST(RegisteredConduits, ReRegistrationReplacesEveryValueAndKeepsItsPlace) {
  testsupport::TempHome home;
  CondRegConduit first{"addr",    CONDREG_KIND_APPLICATION,
                       2,         "old.so",
                       "Old",     "Old title",
                       "OldDir",  "Old\\Key",
                       "old.dat", "OldDB"};
  ASSERT_EQ(RegisterConduit(&first), CONDREG_OK);
  // Registered between the two "addr" calls, so that a replacement which moved the entry to the
  // end would give "date", "addr" and fail.
  CondRegConduit other = Conduit("date", 2);
  ASSERT_EQ(RegisterConduit(&other), CONDREG_OK);
  CondRegConduit second = Conduit("addr", 2, "new.so");
  second.kind = CONDREG_KIND_SYSTEM;
  ASSERT_EQ(RegisterConduit(&second), CONDREG_OK);

  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"addr", "date"}));
  EXPECT_EQ(Ask(GetConduitFileName, "addr").text, "new.so");
  EXPECT_EQ(GetConduitKind("addr"), CONDREG_KIND_SYSTEM);
  for (TextQuery q : {GetConduitExtraName, GetConduitTitle, GetConduitDirectory,
                      GetConduitSettingsKey, GetConduitLocalFile, GetConduitRemoteDatabase}) {
    EXPECT_EQ(Ask(q, "addr").result, CONDREG_NOT_FOUND);  // nothing of the old one is left
  }
}

// Conduits are sorted by priority, and equal priorities keep the order of registration. Here
// priority 0 gives "aaaa", the three of priority 2 follow as "bbbb", "zzzz", "cccc" in the order
// they were registered, then come 4 and 5. Sorting equals by name would put "cccc" before "zzzz".
TEST(RegisteredConduits, EnumerationRunsInPriorityOrderAndKeepsTheOrderOfEquals) {
  testsupport::TempHome home;
  struct Entry {
    const char* creator;
    int32_t priority;
  };
  for (Entry e : {Entry{"bbbb", 2}, Entry{"aaaa", 0}, Entry{"zzzz", 2}, Entry{"five", 5},
                  Entry{"cccc", 2}, Entry{"four", 4}}) {
    CondRegConduit c = Conduit(e.creator, e.priority);
    ASSERT_EQ(RegisterConduit(&c), CONDREG_OK) << e.creator;
  }
  // The registry keeps a priority the manager will not run; the manager leaves it out.
  EXPECT_EQ(Enumerated(),
            (std::vector<std::string>{"aaaa", "bbbb", "zzzz", "cccc", "four", "five"}));
}

// The hex names keep the two apart, 6D656D6F for "memo" and 4D454D4F for "MEMO", even where key
// names are compared without regard to case. Removing one must leave the other in place.
TEST(RegisteredConduits, CreatorsThatDifferOnlyInCaseAreTwoConduits) {
  testsupport::TempHome home;
  CondRegConduit lower = Conduit("memo", 2, "lower.so");
  CondRegConduit upper = Conduit("MEMO", 2, "upper.so");
  ASSERT_EQ(RegisterConduit(&lower), CONDREG_OK);
  ASSERT_EQ(RegisterConduit(&upper), CONDREG_OK);
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"memo", "MEMO"}));
  EXPECT_EQ(Ask(GetConduitFileName, "memo").text, "lower.so");
  EXPECT_EQ(Ask(GetConduitFileName, "MEMO").text, "upper.so");
  ASSERT_EQ(UnregisterConduit("MEMO"), CONDREG_OK);
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"memo"}));
}

// Covers the size contract at its edges: one byte short, an exact fit, no room at all, and null
// pointers. A short buffer gets an empty string and the size needed, never part of the value.
TEST(RegisteredConduits, TextsThatDoNotFitGiveTheSizeNeeded) {
  testsupport::TempHome home;
  CondRegConduit c = Conduit("memo", 2, "memocond.so");
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  ASSERT_EQ(CountRegisteredConduits(), 1);

  // Four characters and a terminator, the exact fit for a creator. The size below claims 4, so the
  // call must refuse although the array itself would hold the answer.
  char creator[5] = "####";
  int32_t size = 4;
  EXPECT_EQ(GetRegisteredCreatorByIndex(0, creator, &size), CONDREG_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(creator, "");
  size = 5;
  EXPECT_EQ(GetRegisteredCreatorByIndex(0, creator, &size), CONDREG_OK);
  EXPECT_STREQ(creator, "memo");
  // Indexes outside the counted list, past the end or negative, are reported as not found and not
  // as bad arguments. A null buffer is the bad argument.
  size = 5;
  EXPECT_EQ(GetRegisteredCreatorByIndex(1, creator, &size), CONDREG_NOT_FOUND);
  EXPECT_EQ(GetRegisteredCreatorByIndex(-1, creator, &size), CONDREG_NOT_FOUND);
  EXPECT_EQ(GetRegisteredCreatorByIndex(0, nullptr, &size), CONDREG_BAD_ARGUMENT);

  // "memocond.so" has 11 characters, so 11 bytes fall short by the terminator alone and 12 are
  // enough.
  Answer cut = Ask(GetConduitFileName, "memo", 11);
  EXPECT_EQ(cut.result, CONDREG_BUFFER_TOO_SMALL);
  EXPECT_EQ(cut.text, "");  // never a cut file name, which would name another library
  EXPECT_EQ(cut.size, 12);
  EXPECT_EQ(Ask(GetConduitFileName, "memo", 12).result, CONDREG_OK);

  // With a size of zero there is no room even for the terminator, so the call must leave the
  // character alone. A null size pointer is refused in the same way, again without a write.
  int32_t zero = 0;
  char one = 'x';
  EXPECT_EQ(GetConduitFileName("memo", &one, &zero), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetConduitFileName("memo", &one, nullptr), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(one, 'x');
  EXPECT_EQ(GetConduitPriority("memo", nullptr), CONDREG_BAD_ARGUMENT);
  EXPECT_EQ(GetConduitCreatorNumber("memo", nullptr), CONDREG_BAD_ARGUMENT);
}

// Breaks one field at a time and checks that a refused registration leaves no trace in the
// settings file, then shows that values right at the limits are accepted.
TEST(RegisteredConduits, BadRegistrationsAreRefusedAndStoreNothing) {
  testsupport::TempHome home;
  // A text may have 511 characters, which with its terminator fills the 512 bytes that Ask offers
  // by default. One character more is refused.
  const std::string longest(511, 't');
  const std::string tooLong(512, 't');
  // Starts from a valid conduit and changes it, so a refusal can be due only to the field the case
  // touches. The lengths tested must outlive the returned copy, as it points to their characters.
  auto with = [](auto change) {
    CondRegConduit c = Conduit("good", 2);
    change(c);
    return c;
  };
  std::vector<CondRegConduit> bad = {
      with([](CondRegConduit& c) { c.creator = nullptr; }),
      with([](CondRegConduit& c) { c.creator = "abc"; }),
      with([](CondRegConduit& c) { c.creator = "abcde"; }),
      with([](CondRegConduit& c) { c.creator = "ab\tc"; }),
      with([](CondRegConduit& c) {
        // The literal is split because a hex escape takes in every hex digit that follows it, and
        // 'c' is one. The pieces join to four bytes, so the case has the right length and is
        // refused for its byte outside ASCII.
        c.creator =
            "ab\xE9"
            "c";
      }),
      with([](CondRegConduit& c) { c.kind = 2; }),
      with([](CondRegConduit& c) { c.kind = -1; }),
      with([](CondRegConduit& c) { c.priority = -1; }),
      with([](CondRegConduit& c) { c.priority = 65536; }),
      with([](CondRegConduit& c) { c.fileName = nullptr; }),
      with([](CondRegConduit& c) { c.fileName = ""; }),
      with([](CondRegConduit& c) { c.fileName = "../lib.so"; }),
      with([](CondRegConduit& c) { c.fileName = "/usr/lib/x.so"; }),
      with([](CondRegConduit& c) { c.fileName = "sub\\x.so"; }),
      with([](CondRegConduit& c) { c.fileName = ".."; }),
      with([](CondRegConduit& c) { c.directory = ".."; }),
      with([](CondRegConduit& c) { c.directory = "a/b"; }),
      with([](CondRegConduit& c) { c.directory = "..\\up"; }),
      with([&](CondRegConduit& c) { c.title = tooLong.c_str(); }),
      with([&](CondRegConduit& c) { c.settingsKey = tooLong.c_str(); }),
  };
  // The index in the message is the position in the list above, counted from 0.
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(RegisterConduit(&bad[i]), CONDREG_BAD_ARGUMENT) << "case " << i;
  }
  EXPECT_EQ(RegisterConduit(nullptr), CONDREG_BAD_ARGUMENT);
  // Not even the parent key may exist, which shows that arguments are checked before anything is
  // written.
  EXPECT_FALSE(Reread().KeyExists(kConduits));
  EXPECT_EQ(CountRegisteredConduits(), 0);

  // The accepted side of the limits: the longest title, the highest priority, and a creator with a
  // space and a tilde, the first and last printable ASCII characters.
  CondRegConduit edge = with([&](CondRegConduit& c) {
    c.title = longest.c_str();
    c.priority = 65535;
    c.creator = "a b~";
  });
  EXPECT_EQ(RegisterConduit(&edge), CONDREG_OK);
  EXPECT_EQ(Ask(GetConduitTitle, "a b~").text, longest);

  // The cast gives all three elements one type. A bare nullptr next to string literals would leave
  // the list without a type to deduce.
  for (const char* creator : {static_cast<const char*>(nullptr), "abc", "abcde"}) {
    EXPECT_EQ(GetConduitKind(creator), CONDREG_BAD_ARGUMENT);
    EXPECT_EQ(Ask(GetConduitTitle, creator).result, CONDREG_BAD_ARGUMENT);
    EXPECT_EQ(UnregisterConduit(creator), CONDREG_BAD_ARGUMENT);
  }
}

// Removes the middle one of three equal priorities, so that the neighbours and their order can be
// checked. A second removal reports not found, as does one for a creator that was never
// registered.
TEST(RegisteredConduits, RemovalTakesTheWholeEntry) {
  testsupport::TempHome home;
  for (const char* creator : {"aaaa", "bbbb", "cccc"}) {
    CondRegConduit c = Conduit(creator, 1);
    // Gives each entry an optional value too, so that removal has more to take than the required
    // ones.
    c.title = "T";
    ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  }
  EXPECT_EQ(UnregisterConduit("bbbb"), CONDREG_OK);
  EXPECT_EQ(UnregisterConduit("bbbb"), CONDREG_NOT_FOUND);
  EXPECT_EQ(UnregisterConduit("none"), CONDREG_NOT_FOUND);
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"aaaa", "cccc"}));
  EXPECT_EQ(Ask(GetConduitTitle, "bbbb").result, CONDREG_NOT_FOUND);
  // 62626262 is "bbbb". The key itself must be gone, not merely emptied of its values.
  EXPECT_FALSE(Reread().KeyExists(kConduits + "\\62626262"));
}

// A valid Kind under a valid creator key is what makes an entry a conduit. These entries are
// written straight into the store because RegisterConduit would refuse or complete them.
TEST(RegisteredConduits, EntriesWithoutAKindOrUnderAStrangeKeyAreNotConduits) {
  testsupport::TempHome home;
  platform::SettingsStore& store = platform::SettingsStore::ForCurrentUser();
  // A registration that stopped before its kind was written.
  ASSERT_TRUE(store.SetText(kConduits + "\\68616C66", "File", "half.so"));
  // 6B696E64 is "kind", a proper creator key, so the entry is passed over for its value of 7
  // alone.
  ASSERT_TRUE(store.SetNumber(kConduits + "\\6B696E64", "Kind", 7));  // no such kind
  ASSERT_TRUE(store.SetNumber(kConduits + "\\memo", "Kind", 0));      // not a creator's bytes
  ASSERT_TRUE(store.SetNumber(kConduits + "\\00000000", "Kind", 0));  // bytes no creator has
  EXPECT_EQ(CountRegisteredConduits(), 0);
  EXPECT_EQ(Ask(GetConduitFileName, "half").result, CONDREG_NOT_FOUND);
  EXPECT_EQ(GetConduitKind("kind"), CONDREG_NOT_FOUND);
  // Registering over the stopped one completes it.
  CondRegConduit c = Conduit("half", 2, "whole.so");
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"half"}));
  EXPECT_EQ(Ask(GetConduitFileName, "half").text, "whole.so");
}

// Indexes must stay steady while a caller walks the list, even if another program changes the file
// between the count and the reads.
TEST(RegisteredConduits, TheEnumerationStaysAsCountedUntilTheNextCount) {
  testsupport::TempHome home;
  CondRegConduit c = Conduit("bbbb", 2);
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  ASSERT_EQ(CountRegisteredConduits(), 1);
  // Another program registers one that would run first.
  {
    platform::SettingsStore other = Reread();
    // 61616161 is "aaaa". Kind is written last, because an entry without it does not count as a
    // conduit and a reader cannot take up a partly written one.
    ASSERT_TRUE(other.SetNumber(kConduits + "\\61616161", "Priority", 0));
    ASSERT_TRUE(other.SetText(kConduits + "\\61616161", "File", "a.so"));
    ASSERT_TRUE(other.SetNumber(kConduits + "\\61616161", "Kind", 0));
  }
  char creator[8];
  int32_t size = sizeof creator;
  ASSERT_EQ(GetRegisteredCreatorByIndex(0, creator, &size), CONDREG_OK);
  EXPECT_STREQ(creator, "bbbb");
  // Enumerated counts again and so picks up the new entry, which comes first because its priority
  // 0 is below 2.
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"aaaa", "bbbb"}));
}

// Guards against a list kept from an earlier store. Index 0 is asked for in the second home
// without a new count there, and must give "scnd" and not the "frst" that was counted in the
// first.
TEST(RegisteredConduits, AnEnumerationBelongsToTheStoreItWasCountedIn) {
  {
    testsupport::TempHome first;
    CondRegConduit c = Conduit("frst", 2);
    ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
    ASSERT_EQ(CountRegisteredConduits(), 1);
  }
  testsupport::TempHome second;
  CondRegConduit c = Conduit("scnd", 2);
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  char creator[8];
  int32_t size = sizeof creator;
  ASSERT_EQ(GetRegisteredCreatorByIndex(0, creator, &size), CONDREG_OK);
  EXPECT_STREQ(creator, "scnd");
}

// Lets a child process register, replace and remove two conduits while the parent reads them.
// Since each value is derived from one round number, values mixed from two rounds can be
// recognised.
TEST(RegisteredConduits, AReaderNeverSeesAHalfDoneRegistrationOfAnotherProcess) {
  testsupport::TempHome home;
  constexpr int kRounds = 25;
  // The child leaves through _exit in every case, so it does not run the destructors of the
  // parent's objects or go on into the remaining tests.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every value of a round carries the round's number.
    for (int round = 0; round < kRounds; ++round) {
      std::string n = std::to_string(round);
      std::string file = "lib" + n + ".so", title = "T" + n, dir = "D" + n;
      for (const char* creator : {"aaaa", "bbbb"}) {
        CondRegConduit c{creator,       round % 2,   round % 5,     file.c_str(),  title.c_str(),
                         title.c_str(), dir.c_str(), title.c_str(), title.c_str(), title.c_str()};
        // The exit codes tell the failures apart: 1 for a registration, 2 for a removal.
        if (RegisterConduit(&c) != CONDREG_OK) _exit(1);
      }
      // Rounds 2, 5, 8 and so on up to 23 end with "aaaa" removed, so the reader also meets
      // entries that vanish and come back.
      if (round % 3 == 2 && UnregisterConduit("aaaa") != CONDREG_OK) _exit(2);
    }
    _exit(0);
  }
  int seen = 0;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child is still running, so the parent reads until the
  // child ends and then has its status.
  while (waitpid(child, &status, WNOHANG) == 0) {
    int32_t count = CountRegisteredConduits();
    for (int32_t i = 0; i < count; ++i) {
      char creator[8];
      int32_t size = sizeof creator;
      ASSERT_EQ(GetRegisteredCreatorByIndex(i, creator, &size), CONDREG_OK);
      Answer file = Ask(GetConduitFileName, creator);
      if (file.result == CONDREG_NOT_FOUND) continue;  // removed since the count
      ASSERT_EQ(file.result, CONDREG_OK);
      // Cuts "lib" from the front and ".so" from the end, six characters in all: "lib12.so" gives
      // "12". Round 12 then calls for priority 2, kind 0, title "T12" and directory "D12".
      std::string n = file.text.substr(3, file.text.size() - 6);
      int32_t priority = -1;
      ASSERT_EQ(GetConduitPriority(creator, &priority), CONDREG_OK);
      EXPECT_EQ(priority, std::stoi(n) % 5) << creator << " " << n;
      EXPECT_EQ(GetConduitKind(creator), std::stoi(n) % 2);
      EXPECT_EQ(Ask(GetConduitTitle, creator).text, "T" + n);
      EXPECT_EQ(Ask(GetConduitDirectory, creator).text, "D" + n);
      EXPECT_EQ(Ask(GetConduitRemoteDatabase, creator).text, "T" + n);
      ++seen;
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Without this the test could pass with no entry ever having been compared.
  EXPECT_GT(seen, 0);
  // Round 23 removes "aaaa" and round 24, the last, registers it anew after "bbbb". Both then have
  // priority 4, so the order of registration puts "bbbb" first.
  EXPECT_EQ(Enumerated(), (std::vector<std::string>{"bbbb", "aaaa"}));
}

// A failed write must reach the caller as an error of its own, distinct from a bad argument, since
// the values here are acceptable.
TEST(RegisteredConduits, ChangesThatCannotBeStoredAreReportedAsFailures) {
  testsupport::TempHome home;
  // Puts a plain file where the config folder belongs, so the settings file cannot be created
  // beneath it.
  ASSERT_TRUE(platform::WriteFileAtomic(home.path() + "/config", "not a folder"));
  CondRegConduit c = Conduit("memo", 2);
  EXPECT_EQ(RegisterConduit(&c), CONDREG_STORE_FAILED);
  EXPECT_EQ(SetBackupConduitFile("backup.so"), CONDREG_STORE_FAILED);
  EXPECT_EQ(SetHelpBasePath("/usr/share/help/tandry.chm"), CONDREG_STORE_FAILED);
}

// The backup conduit is a single value under the Core key, not an entry among the conduits. Its
// name follows the same rule against paths as a conduit's file, but has a limit of its own, 260
// characters.
TEST(BackupConduit, NoneUntilSetThenItsFileNameWithinTheCallersBuffer) {
  testsupport::TempHome home;
  // Room for the longest accepted name, 260 characters, and its terminator.
  char buffer[261];
  int32_t size = sizeof buffer;
  EXPECT_EQ(GetBackupConduitFile(buffer, &size), CONDREG_NOT_FOUND);
  EXPECT_STREQ(buffer, "");

  ASSERT_EQ(SetBackupConduitFile("savecond.so"), CONDREG_OK);
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), "savecond.so");
  size = sizeof buffer;
  EXPECT_EQ(GetBackupConduitFile(buffer, &size), CONDREG_OK);
  EXPECT_STREQ(buffer, "savecond.so");
  EXPECT_EQ(size, 12);

  const std::string longest(260, 'b'), tooLong(261, 'b');
  EXPECT_EQ(SetBackupConduitFile(tooLong.c_str()), CONDREG_BAD_ARGUMENT);
  for (const char* bad : {"../x.so", "/lib/x.so", "a\\b.so", ".."}) {
    EXPECT_EQ(SetBackupConduitFile(bad), CONDREG_BAD_ARGUMENT) << bad;
  }
  // The refused names above must leave the earlier value in place.
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), "savecond.so");
  ASSERT_EQ(SetBackupConduitFile(longest.c_str()), CONDREG_OK);
  size = sizeof buffer;
  EXPECT_EQ(GetBackupConduitFile(buffer, &size), CONDREG_OK);
  EXPECT_EQ(buffer, longest);

  // Null and the empty string both clear the setting, and the second call finds it already gone.
  ASSERT_EQ(SetBackupConduitFile(nullptr), CONDREG_OK);
  EXPECT_EQ(SetBackupConduitFile(""), CONDREG_OK);  // removing nothing is no failure
  size = sizeof buffer;
  EXPECT_EQ(GetBackupConduitFile(buffer, &size), CONDREG_NOT_FOUND);
  EXPECT_EQ(Reread().GetText(kCore, "BackupConduit"), std::nullopt);
}

// Shows the two-step read for a value of unknown length: the first call fails but reports the
// size, and a buffer of that size then succeeds.
TEST(HelpPath, ASecondCallWithTheSizeGivenBackGetsIt) {
  testsupport::TempHome home;
  char small[256];
  int32_t size = sizeof small;
  EXPECT_EQ(GetHelpBasePath(small, &size), CONDREG_NOT_FOUND);

  // 23 characters, 300 and 4 make 327, so the size reported is 328, more than the 256 bytes first
  // offered.
  const std::string path = "/usr/share/tandry/help/" + std::string(300, 'h') + ".chm";
  ASSERT_EQ(SetHelpBasePath(path.c_str()), CONDREG_OK);
  size = sizeof small;
  ASSERT_EQ(GetHelpBasePath(small, &size), CONDREG_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, static_cast<int32_t>(path.size() + 1));
  std::string retry(static_cast<size_t>(size), '#');
  EXPECT_EQ(GetHelpBasePath(retry.data(), &size), CONDREG_OK);
  EXPECT_EQ(retry.c_str(), path);

  EXPECT_EQ(SetHelpBasePath("help/tandry.chm"), CONDREG_BAD_ARGUMENT);
  // This one does begin with a slash, so it is the length that gets it refused.
  EXPECT_EQ(SetHelpBasePath(std::string(4096, '/').c_str()), CONDREG_BAD_ARGUMENT);
  // A relative path written into the store by hand names no file.
  ASSERT_TRUE(platform::SettingsStore::ForCurrentUser().SetText(kCore, "HelpBasePath", "rel.chm"));
  size = sizeof small;
  EXPECT_EQ(GetHelpBasePath(small, &size), CONDREG_NOT_FOUND);
  ASSERT_EQ(SetHelpBasePath(""), CONDREG_OK);
  EXPECT_EQ(Reread().GetText(kCore, "HelpBasePath"), std::nullopt);
}

}  // namespace
