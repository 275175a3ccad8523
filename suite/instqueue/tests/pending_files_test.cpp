/*
 * Drives the queue through its C calls and then looks at the disk, so that both the answers and
 * the files left behind are checked. Each test starts with a TempHome and adds the accounts it
 * needs. Source writes a file to be queued, Pending gathers the waiting names through the index
 * call, and Contents reads a file back. The tests go from plain queueing and removal to bad
 * arguments, names and folders that lead out, links, and a reader beside a writer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "suite/instqueue/instqueue.h"
#include "suite/instqueue/tests/queue_fixture.h"

namespace {

using testsupport::AddAccount;
using testsupport::CoreDir;
using testsupport::FolderEntries;

constexpr int32_t kApps = 1;      // the applications kind's code
constexpr int32_t kServices = 2;  // the service templates kind's code

std::string Source(const testsupport::TempHome& home, const std::string& name,
                   const std::string& bytes) {
  std::string path = home.path() + "/" + name;
  EXPECT_TRUE(platform::WriteFileAtomic(path, bytes));
  return path;
}

// Asks for index 0, 1, 2 and so on until a call fails, and expects that failure to be
// INSTQUEUE_NOT_FOUND. Each call lists the folder afresh, so while another thread adds or removes
// files a name can be skipped or come twice.
std::vector<std::string> Pending(const char* user, int32_t code) {
  std::vector<std::string> names;
  for (int32_t i = 0;; ++i) {
    char name[256];
    // Set anew each round, since the call overwrites it with the bytes used.
    int32_t size = sizeof name;
    int32_t result = GetPendingInstallName(user, code, i, name, &size);
    if (result != INSTQUEUE_OK) {
      EXPECT_EQ(result, INSTQUEUE_NOT_FOUND);
      return names;
    }
    names.push_back(name);
  }
}

std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadFile(path, 1 << 20, bytes)) << path;
  return bytes;
}

TEST(PendingInstalls, FilesWaitInTheKindsFolderInsideTheUsersFolder) {
  testsupport::TempHome home;
  AddAccount("John Smith");                                 // folder SmithJ
  EXPECT_EQ(CountPendingInstalls("John Smith", kApps), 0);  // no folder yet

  // The string from Source lives until the whole expression ends, so its c_str() stays valid
  // during the call.
  ASSERT_EQ(
      QueueInstallFile("John Smith", kApps, Source(home, "game.vrc", "GAME").c_str(), nullptr),
      INSTQUEUE_OK);
  // The given name wins over the source's own, x.bin.
  ASSERT_EQ(
      QueueInstallFile("John Smith", kApps, Source(home, "x.bin", "DATA").c_str(), "addr.vdb"),
      INSTQUEUE_OK);
  const std::string folder = CoreDir() + "/SmithJ/Install";
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"addr.vdb", "game.vrc"}));
  EXPECT_EQ(Contents(folder + "/game.vrc"), "GAME");
  EXPECT_EQ(Contents(folder + "/addr.vdb"), "DATA");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The folder was made by the first queueing, for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(CountPendingInstalls("John Smith", kApps), 2);
  EXPECT_EQ(CountPendingInstalls("John Smith", kServices), 0);
  EXPECT_EQ(Pending("John Smith", kApps), (std::vector<std::string>{"addr.vdb", "game.vrc"}));

  char path[4096];
  int32_t size = sizeof path;
  EXPECT_EQ(GetPendingInstallFolder("John Smith", kApps, path, &size), INSTQUEUE_OK);
  EXPECT_EQ(path, folder);
  size = sizeof path;
  // Nothing was queued under this kind, so the folder does not exist; its path is given all the
  // same.
  EXPECT_EQ(GetPendingInstallFolder("John Smith", kServices, path, &size), INSTQUEUE_OK);
  EXPECT_EQ(path, CoreDir() + "/SmithJ/Services");

  // A file queued again under the same name replaces the waiting one.
  ASSERT_EQ(
      QueueInstallFile("John Smith", kApps, Source(home, "game.vrc", "GAME2").c_str(), nullptr),
      INSTQUEUE_OK);
  EXPECT_EQ(Contents(folder + "/game.vrc"), "GAME2");
  // Still 2, because the second game.vrc took the place of the first.
  EXPECT_EQ(CountPendingInstalls("John Smith", kApps), 2);
}

TEST(PendingInstalls, RemovingAndCompletingTakeOnlyWhatTheyName) {
  testsupport::TempHome home;
  AddAccount("Jane");
  for (const char* name : {"a.vrc", "b.vrc"}) {
    // Each file's name doubles as its contents.
    ASSERT_EQ(QueueInstallFile("Jane", kServices, Source(home, name, name).c_str(), nullptr),
              INSTQUEUE_OK);
  }
  EXPECT_EQ(RemovePendingInstall("Jane", kServices, "a.vrc"), INSTQUEUE_OK);
  // The second removal finds nothing, which is told apart from a refused name.
  EXPECT_EQ(RemovePendingInstall("Jane", kServices, "a.vrc"), INSTQUEUE_NOT_FOUND);
  EXPECT_EQ(Pending("Jane", kServices), (std::vector<std::string>{"b.vrc"}));
  // What the conduit left after its run waits for the next session.
  EXPECT_EQ(CompleteInstalls("Jane", kServices), INSTQUEUE_OK);
  EXPECT_EQ(CountPendingInstalls("Jane", kServices), 1);
  EXPECT_EQ(CompleteInstalls("Jane", kApps), INSTQUEUE_OK);  // nothing ever queued
}

TEST(PendingInstalls, UnknownUsersKindsAndArgumentsAreRefused) {
  testsupport::TempHome home;
  std::string source = Source(home, "a.vrc", "A");
  EXPECT_EQ(CountPendingInstalls("Nobody", kApps), INSTQUEUE_NO_USER);  // no users.dat at all
  AddAccount("Jane");
  EXPECT_EQ(CountPendingInstalls("Nobody", kApps), INSTQUEUE_NO_USER);
  EXPECT_EQ(CountPendingInstalls("jane", kApps), INSTQUEUE_NO_USER);  // names are exact
  EXPECT_EQ(QueueInstallFile("Nobody", kApps, source.c_str(), nullptr), INSTQUEUE_NO_USER);
  EXPECT_EQ(CompleteInstalls("Nobody", kApps), INSTQUEUE_NO_USER);
  // The known codes are 1 and 2; 0 and 3 lie just outside them.
  for (int32_t code : {0, 3, -1}) {
    EXPECT_EQ(CountPendingInstalls("Jane", code), INSTQUEUE_BAD_ARGUMENT);
    EXPECT_EQ(QueueInstallFile("Jane", code, source.c_str(), nullptr), INSTQUEUE_BAD_ARGUMENT);
  }
  EXPECT_EQ(CountPendingInstalls(nullptr, kApps), INSTQUEUE_BAD_ARGUMENT);
  EXPECT_EQ(CountPendingInstalls("", kApps), INSTQUEUE_BAD_ARGUMENT);
  EXPECT_EQ(QueueInstallFile("Jane", kApps, nullptr, nullptr), INSTQUEUE_BAD_ARGUMENT);
  // The source is read before the user's folder is opened, so this INSTQUEUE_NOT_FOUND speaks of
  // the source file.
  EXPECT_EQ(QueueInstallFile("Jane", kApps, (home.path() + "/none.vrc").c_str(), nullptr),
            INSTQUEUE_NOT_FOUND);
  // The name "dir.vrc" passes the name check, so it is the read of a folder that fails, with an
  // error other than ENOENT.
  EXPECT_EQ(QueueInstallFile("Jane", kApps, home.path().c_str(), "dir.vrc"), INSTQUEUE_FAILED);
  std::string fifo = home.path() + "/fifo.vrc";
  // A plain blocking open of a FIFO waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(QueueInstallFile("Jane", kApps, fifo.c_str(), nullptr), INSTQUEUE_FAILED);  // no hang
  // None of the failed calls above may have queued a file.
  EXPECT_EQ(CountPendingInstalls("Jane", kApps), 0);

  // Room for 3 letters and the NUL, while "long.vrc" needs 9 bytes.
  char name[4] = "###";
  int32_t size = sizeof name;
  ASSERT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), "long.vrc"), INSTQUEUE_OK);
  EXPECT_EQ(GetPendingInstallName("Jane", kApps, 0, name, &size), INSTQUEUE_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 9);
  EXPECT_STREQ(name, "");
  // size is 9 after the call before, but a bad index writes no more than the NUL in the first byte
  // of name.
  EXPECT_EQ(GetPendingInstallName("Jane", kApps, -1, name, &size), INSTQUEUE_NOT_FOUND);
  EXPECT_EQ(GetPendingInstallName("Jane", kApps, 0, nullptr, &size), INSTQUEUE_BAD_ARGUMENT);
}

TEST(PendingInstalls, NamesThatWouldLeaveTheFolderAreRefused) {
  testsupport::TempHome home;
  AddAccount("Jane");
  std::string source = Source(home, "a.vrc", "A");
  // One good file goes in first, so the listing further down shows that the refused names neither
  // added nor removed anything.
  ASSERT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), "keep.vrc"), INSTQUEUE_OK);
  // 200 bytes is the longest name allowed, 201 is one too many.
  const std::string longest(200, 'n'), tooLong(201, 'n');
  for (const std::string& bad :
       {std::string(".."), std::string("."), std::string("../x.vrc"), std::string("../../x.vrc"),
        std::string("sub/x.vrc"), std::string("sub\\x.vrc"), std::string("/tmp/x.vrc"),
        std::string(".hidden.vrc"), std::string("line\nbreak.vrc"), std::string("tab\t.vrc"),
        tooLong}) {
    EXPECT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), bad.c_str()), INSTQUEUE_REFUSED)
        << bad;
    EXPECT_EQ(RemovePendingInstall("Jane", kApps, bad.c_str()), INSTQUEUE_REFUSED) << bad;
  }
  // A source whose own name would climb out is refused the same way.
  EXPECT_EQ(QueueInstallFile("Jane", kApps, (home.path() + "/..").c_str(), nullptr),
            INSTQUEUE_REFUSED);
  EXPECT_EQ(FolderEntries(CoreDir() + "/Jane/Install"), (std::vector<std::string>{"keep.vrc"}));
  // A file queued as "../x.vrc" would have landed here, beside Install.
  EXPECT_EQ(FolderEntries(CoreDir() + "/Jane"), (std::vector<std::string>{"Install"}));
  // Comes last, because it adds a second file that the listings above must not show.
  EXPECT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), longest.c_str()), INSTQUEUE_OK);
}

TEST(PendingInstalls, FoldersFromUsersDatThatLeaveTheCoreDirectoryAreRefused) {
  testsupport::TempHome home;
  std::string source = Source(home, "a.vrc", "A");
  std::string outside = home.path() + "/outside";
  // The folder exists, so the refusals below cannot come from a missing target.
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  // The three folders climb with a slash, name an absolute path, and climb with a backslash.
  AddAccount("Up", "../outside");
  AddAccount("Abs", outside);
  AddAccount("Back", "..\\outside");
  for (const char* user : {"Up", "Abs", "Back"}) {
    EXPECT_EQ(QueueInstallFile(user, kApps, source.c_str(), nullptr), INSTQUEUE_REFUSED) << user;
    // Counting is refused too, not answered with 0: the account's folder is checked before
    // anything is opened.
    EXPECT_EQ(CountPendingInstalls(user, kApps), INSTQUEUE_REFUSED) << user;
  }
  // Queueing may make folders, so an empty listing also shows that no Install folder was made out
  // here.
  EXPECT_TRUE(FolderEntries(outside).empty());
}

TEST(PendingInstalls, LinksAreNeverFollowed) {
  testsupport::TempHome home;
  std::string source = Source(home, "a.vrc", "A");
  std::string outside = home.path() + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  ASSERT_TRUE(platform::WriteFileAtomic(outside + "/victim.vrc", "VICTIM"));

  // The account's folder is a link.
  AddAccount("Linked", "LinkedDir");
  ASSERT_EQ(symlink(outside.c_str(), (CoreDir() + "/LinkedDir").c_str()), 0);
  // The link leads to a folder that exists, so following it would succeed; the refusal comes from
  // how Descend opens each step.
  EXPECT_EQ(QueueInstallFile("Linked", kApps, source.c_str(), nullptr), INSTQUEUE_REFUSED);
  EXPECT_EQ(CountPendingInstalls("Linked", kApps), INSTQUEUE_REFUSED);

  // The kind's folder is a link.
  AddAccount("Jane");
  // Jane's own folder must be there by now, or the link could not be made inside it.
  ASSERT_EQ(symlink(outside.c_str(), (CoreDir() + "/Jane/Install").c_str()), 0);
  EXPECT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), nullptr), INSTQUEUE_REFUSED);
  EXPECT_EQ(CountPendingInstalls("Jane", kApps), INSTQUEUE_REFUSED);
  // victim.vrc is a regular file behind the link, so a lookup that went through it would find and
  // delete it.
  EXPECT_EQ(RemovePendingInstall("Jane", kApps, "victim.vrc"), INSTQUEUE_REFUSED);

  // A link inside the kind's folder is no queued file.
  ASSERT_EQ(QueueInstallFile("Jane", kServices, source.c_str(), "real.txt"), INSTQUEUE_OK);
  std::string services = CoreDir() + "/Jane/Services";
  // The target is a regular file, so a check that followed links would count this entry.
  ASSERT_EQ(symlink((outside + "/victim.vrc").c_str(), (services + "/link.txt").c_str()), 0);
  ASSERT_EQ(mkdir((services + "/sub").c_str(), 0700), 0);
  // Three entries lie in the folder, but just real.txt is a regular file.
  EXPECT_EQ(CountPendingInstalls("Jane", kServices), 1);
  EXPECT_EQ(Pending("Jane", kServices), (std::vector<std::string>{"real.txt"}));
  EXPECT_EQ(RemovePendingInstall("Jane", kServices, "link.txt"), INSTQUEUE_REFUSED);
  EXPECT_EQ(RemovePendingInstall("Jane", kServices, "sub"), INSTQUEUE_REFUSED);
  // Refused before the write, so the link is not replaced by a copy of the source.
  EXPECT_EQ(QueueInstallFile("Jane", kServices, source.c_str(), "link.txt"), INSTQUEUE_REFUSED);

  EXPECT_EQ(FolderEntries(outside), (std::vector<std::string>{"victim.vrc"}));
  EXPECT_EQ(Contents(outside + "/victim.vrc"), "VICTIM");
}

// One thread queues 60 files and takes some out again while this one counts, lists and reads. A
// file written in place could be caught with fewer than its 65536 bytes; one that appears whole
// cannot.
TEST(PendingInstalls, AReaderSeesOnlyWholeFilesWhileAnotherThreadQueues) {
  testsupport::TempHome home;
  AddAccount("Jane");
  constexpr int kFiles = 60;
  const std::string bytes(64 * 1024, 'v');
  std::string source = Source(home, "big.vrc", bytes);
  std::string folder = CoreDir() + "/Jane/Install";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "f" + std::to_string(i) + ".vrc";
      EXPECT_EQ(QueueInstallFile("Jane", kApps, source.c_str(), name.c_str()), INSTQUEUE_OK);
      // True for i = 3, 7 and so on up to 59, which is 15 of the 60 files.
      if (i % 4 == 3) {
        EXPECT_EQ(RemovePendingInstall("Jane", kApps, name.c_str()), INSTQUEUE_OK);
      }
    }
    // Set after the last queueing and removal, so the reader keeps looking for as long as the
    // folder changes.
    done = true;
  });
  int checked = 0;
  while (!done) {
    int32_t count = CountPendingInstalls("Jane", kApps);
    // A file that goes between the listing and the look at it must be left out of the count, not
    // turn it into an error code.
    EXPECT_GE(count, 0);
    for (const std::string& name : Pending("Jane", kApps)) {
      std::string seen;
      if (!platform::ReadFile(folder + "/" + name, bytes.size() + 1, seen)) continue;  // removed
      EXPECT_EQ(seen.size(), bytes.size()) << name;
      ++checked;
    }
  }
  writer.join();
  // 60 - 60 / 4 = 45 files stay; the join above makes this number final.
  EXPECT_EQ(CountPendingInstalls("Jane", kApps), kFiles - kFiles / 4);
  EXPECT_EQ(FolderEntries(folder).size(),
            static_cast<size_t>(kFiles - kFiles / 4));  // no leftovers
  // Without this the test could pass although the loop never read a file.
  EXPECT_GT(checked, 0);
}

}  // namespace
