// The three lists as the registry and the install queue make them, and the
// priority order.
#include "conduits_test_support.h"
#include "suite/condreg/condreg.h"
#include "suite/instqueue/instqueue.h"
#include "tests/support/temp_home.h"

namespace conduitstest {
namespace {

class ListTest : public ConduitTest {
 protected:
  // The defaults describe an application conduit whose library loads, so each call names only what
  // differs.
  static void Register(const char* creator, int32_t priority, const char* file = "normcond.so",
                       int32_t kind = CONDREG_KIND_APPLICATION) {
    CondRegConduit c{};
    c.creator = creator;
    c.kind = kind;
    c.priority = priority;
    c.fileName = file;
    ASSERT_EQ(RegisterConduit(&c), CONDREG_OK) << creator;
  }
  std::vector<std::string> Creators(const CConduitList& l) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.GetSize(); ++i) {
      const uint32_t c = l.GetAt(i)->creator();
      // The first character sits in the highest byte: 0x74657374 becomes "test".
      out.push_back({char(c >> 24), char(c >> 16), char(c >> 8), char(c)});
    }
    return out;
  }

  testsupport::TempHome home;
};

// "five" is refused for its priority and "miss" because its library does not load. The others sort
// by priority, and within one priority by order of loading, so "sys0" follows "zero" and "sys2"
// comes after the three applications with 2.
TEST_F(ListTest, RunsInPriorityOrderAndLeavesOutWhatCannotRun) {
  Register("two1", 2);
  Register("zero", 0);
  Register("two2", 2);
  Register("five", 5);
  Register("miss", 1, "missing.so");
  Register("two3", 2);
  Register("sys0", 0, "normcond.so", CONDREG_KIND_SYSTEM);
  Register("sys2", 2, "normcond.so", CONDREG_KIND_SYSTEM);
  EXPECT_TRUE(list.LoadSyncConduits());
  EXPECT_EQ(Creators(list),
            (std::vector<std::string>{"zero", "sys0", "two1", "two2", "two3", "sys2"}));
}

// Each registered field has its own value, so a text stored in the wrong member would show. The
// title is left out on purpose to test the fallback to the library's own answer.
TEST_F(ListTest, AnEntryTakesWhatTheRegistrySays) {
  CondRegConduit c{};
  c.creator = "memo";
  c.kind = CONDREG_KIND_APPLICATION;
  c.priority = 3;
  c.fileName = "normcond.so";
  c.extraName = "Memo Pad";
  c.directory = "Memo";
  c.settingsKey = "Software\\Tandry\\Memo";
  c.localFile = "memo.dat";
  c.remoteDatabase = "MemoDB";
  ASSERT_EQ(RegisterConduit(&c), CONDREG_OK);
  list.LoadSyncConduits();
  ASSERT_EQ(list.GetSize(), 1);
  const CConduitDLL& e = *list.GetAt(0);
  EXPECT_EQ(e.creator(), FourCharCode('m', 'e', 'm', 'o'));
  EXPECT_EQ(e.priority(), 3);
  EXPECT_EQ(e.fileName(), "normcond.so");
  EXPECT_EQ(e.name(), "Memo Pad");
  EXPECT_EQ(e.directory(), "Memo");
  EXPECT_EQ(e.settingsKey(), "Software\\Tandry\\Memo");
  EXPECT_EQ(e.localFiles(), std::vector<std::string>{"memo.dat"});
  EXPECT_EQ(e.remoteDatabases(), std::vector<std::string>{"MemoDB"});
  EXPECT_EQ(e.title(), "Info Name for ") << "asked when the registry has no title";
  // Loading the list opens each library only for validation; a run has to load it again.
  EXPECT_FALSE(e.isLoaded());
}

TEST_F(ListTest, AnAnswerOfTheWrongSizeMakesAnOlderConduit) {
  env.Set("TCOND_MFC_ERROR", "1");
  Register("old1", 1);
  list.LoadSyncConduits();
  ASSERT_EQ(list.GetSize(), 1);
  CConduitDLL& e = *list.GetAt(0);
  EXPECT_EQ(e.QueryMfcVersion(), CConduitDLL::kOlderInterface);
  // The folder must change before LoadModule, since the adapter is found only in this one.
  env.Set("TANDRY_PLUGIN_DIR", TEST_PLUGIN41_DIR);
  ASSERT_TRUE(e.LoadModule());
  ConduitRunInfo run{};
  // The adapter answers 41, and its notice names the original library: it stands in for the old
  // conduit but still knows which one to run.
  EXPECT_EQ(e.RunOpenConduit(RecordNotice, &run), 41);
  EXPECT_EQ(Notices(), std::vector<std::string>{"adapter runs normcond.so"});
  e.UnloadModule();
}

TEST_F(ListTest, EmptySourcesGiveEmptyLists) {
  // The install queue lists kinds even in a fresh home, so the install list is empty only because
  // no library can be loaded.
  env.Set("TANDRY_PLUGIN_DIR", home.path());  // no conduit library at all
  CInstallConduitList install(Host());
  CBackupConduitList backup(Host());
  EXPECT_TRUE(list.LoadSyncConduits());
  EXPECT_EQ(install.LoadInstallConduits(), 0);
  EXPECT_EQ(backup.LoadBackupConduit(), 0);
  EXPECT_EQ(list.GetSize() + install.GetSize() + backup.GetSize(), 0);
}

TEST_F(ListTest, InstallEntriesComeFromTheQueuesKinds) {
  CInstallConduitList install(Host());
  // Only the applications kind's library is among the test plug-ins.
  EXPECT_EQ(install.LoadInstallConduits(), 1);
  ASSERT_EQ(install.GetSize(), 1);
  // The cast is valid because LoadInstallConduits creates only entries of this class.
  auto& e = static_cast<CInstallConduitDLL&>(*install.GetAt(0));
  // The expected values are read from the queue itself, so the test does not depend on the kind's
  // particular texts and codes.
  InstallKindRecord record{};
  int32_t size = sizeof record;
  ASSERT_GT(GetInstallKindRecord(0, &record, &size), 0);
  char name[256] = {};
  // The record call may have changed size, so it is set again to the name buffer's length.
  size = sizeof name;
  ASSERT_GT(GetInstallKindName(0, name, &size), 0);
  EXPECT_EQ(e.fileName(), "setupcond.so");
  EXPECT_EQ(e.name(), "setupcond.so");
  EXPECT_EQ(e.settingsKey(), name);
  EXPECT_EQ(e.directory(), record.directory);
  EXPECT_EQ(e.creator(), record.creator);
  EXPECT_EQ(e.kindCode(), record.code);
  EXPECT_EQ(e.priority(), 4);
  int32_t type = 0;
  e.GetDefaultSyncType(type);
  EXPECT_EQ(type, SYNC_INSTALL);
}

TEST_F(ListTest, TheBackupEntry) {
  ASSERT_EQ(SetBackupConduitFile("normcond.so"), CONDREG_OK);
  CBackupConduitList backup(Host());
  EXPECT_EQ(backup.LoadBackupConduit(), 1);
  ASSERT_EQ(backup.GetSize(), 1);
  const CConduitDLL& e = *backup.GetAt(0);
  EXPECT_EQ(e.creator(), 0xFFFFFFFFu);
  EXPECT_EQ(e.name(), "Backup");
  EXPECT_EQ(e.directory(), "Backup");
  // LoadBackupConduit sets no settings key, so it stays empty.
  EXPECT_EQ(e.settingsKey(), "");
  EXPECT_EQ(e.priority(), 4);
  ASSERT_EQ(SetBackupConduitFile("missing.so"), CONDREG_OK);
  // A fresh list is used, as the first one already holds its backup entry.
  CBackupConduitList none(Host());
  EXPECT_EQ(none.LoadBackupConduit(), 0);
}

TEST_F(ListTest, InsertReplaceAndRemoveByCreator) {
  auto add = [&](const char* c, int32_t priority) {
    auto e = MakeEntry(list, "normcond.so", FourCharCode(c[0], c[1], c[2], c[3]));
    e->SetPriority(priority);
    const bool inserted = list.InsertByPriority(e);
    // A successful insert moves the entry out and leaves e null; a refusal leaves it set, so the
    // two values must agree.
    EXPECT_EQ(inserted, e == nullptr) << "a refused entry stays with its caller";
    return inserted;
  };
  // 5 and -1 are the nearest values outside the accepted range.
  EXPECT_FALSE(add("bad1", 5));
  EXPECT_FALSE(add("bad2", -1));
  add("aaaa", 1);
  add("bbbb", 1);
  add("cccc", 1);
  add("dddd", 3);
  // Removing "bbbb" leaves priorities 1, 1, 3. The first higher one is at index 2, so the entry
  // goes there and not back to index 1.
  add("bbbb", 1);  // goes before the first that runs later
  EXPECT_EQ(Creators(list), (std::vector<std::string>{"aaaa", "cccc", "bbbb", "dddd"}));
  // "dddd" was last, so its old index 3 equals the count after removal and it is appended again.
  add("dddd", 3);  // none runs later: it keeps its place
  add("eeee", 3);
  // Now "eeee" follows with the same priority. The old index 3 is below the count of 4 and only
  // equals come after it, so "dddd" returns to index 3.
  add("dddd", 3);
  EXPECT_EQ(Creators(list), (std::vector<std::string>{"aaaa", "cccc", "bbbb", "dddd", "eeee"}));
  // The old index is 0, but the entries from there on have priorities 1 and 3, not 4, so it goes
  // to the end.
  add("aaaa", 4);  // its old place would put it before those that run earlier
  EXPECT_EQ(Creators(list), (std::vector<std::string>{"cccc", "bbbb", "dddd", "eeee", "aaaa"}));
  // A changed priority moves the entry to the front, as the first entry already has a higher one.
  add("eeee", 0);
  EXPECT_EQ(Creators(list), (std::vector<std::string>{"eeee", "cccc", "bbbb", "dddd", "aaaa"}));
  int32_t index = -1;
  EXPECT_NE(list.FindByCreator(FourCharCode('b', 'b', 'b', 'b'), &index), nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.FindByCreator(FourCharCode('n', 'o', 'n', 'e'), &index), nullptr);
  // The index of a creator that is not found is the count, not the -1 it was set to.
  EXPECT_EQ(index, 5);
  EXPECT_EQ(list.RemoveByCreator(FourCharCode('b', 'b', 'b', 'b')), 2);
  // The second removal finds nothing and gives the count, which the first one has brought down
  // from 5 to 4.
  EXPECT_EQ(list.RemoveByCreator(FourCharCode('b', 'b', 'b', 'b')), 4);
  // With four entries left, index 4 is the first one past the end.
  EXPECT_EQ(list.GetAt(4), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
}

}  // namespace
}  // namespace conduitstest
