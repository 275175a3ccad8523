// Archive files: one per category in the conduit's folder, extended from run
// to run; what cannot be archived stays in the desktop file.
#include <algorithm>
#include <fstream>

#include "conduits/framework/tests/engine_parts_support.h"
#include "platform/files/paths.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// Each test fills the engine's main and archive tables in memory, calls WriteArchives or
// ArchivePath, and then judges the result by the files found in the folder and the rows left in
// the main table.
class Archives : public EngineTest {
 protected:
  // MakeTables has to run before Desktop or Archive is called, because both dereference the tables
  // it creates.
  void SetUp() override {
    EngineTest::SetUp();
    engine = std::make_unique<PartsEngine>(&info);
    engine->MakeTables();
  }
  void Desktop(const std::vector<Cat>& cats) {
    AddCats(*engine->MainTable()->GetCategoryManager(), cats);
  }
  void Archive(const std::vector<Item>& items) {
    for (const Item& item : items) AppendItem(*engine->ArchiveTable(), item);
  }
  // The folder string and the file name are joined without a separator, so folder must end in a
  // slash. Rows keep the order in which the file is read, which lets tests check that new records
  // follow the old ones.
  std::vector<std::string> Descriptions(const std::string& file) {
    std::vector<std::string> out;
    for (const Item& item : ReadItems(folder + file)) out.push_back(item.description);
    return out;
  }
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  // Whatever lies in the folder is listed, so a stray file makes a comparison fail.
  std::vector<std::string> FilesInFolder() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static Item Archived(uint32_t id, int32_t category, std::string description) {
    Item item = Filed(id, category, std::move(description));
    item.archived = true;
    return item;
  }

  std::unique_ptr<PartsEngine> engine;
};

TEST_F(Archives, OneFilePerCategoryExtendingWhatIsThere) {
  Desktop({{0, 0, "Unfiled"}, {3, 3, "Home"}, {7, 7, "Trips"}});
  // The existing Home file holds one live row and one deleted row. Extending it gives old, a, c:
  // the deleted row is dropped and the new records follow in their table order.
  Item gone = Filed(2, 0, "gone");
  gone.status = kStatusDeleted;
  WriteDesktop({Filed(1, 0, "old"), gone}, {}, folder + "Home.TDA");
  Archive({Archived(11, 3, "a"), Archived(12, 7, "b"), Archived(13, 3, "c")});

  EXPECT_EQ(engine->WriteArchives(), 0);

  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Home.TDA", "Trips.TDA"}));
  EXPECT_EQ(Descriptions("Home.TDA"), (std::vector<std::string>{"old", "a", "c"}));
  EXPECT_EQ(Descriptions("Trips.TDA"), (std::vector<std::string>{"b"}));
  for (const char* file : {"Home.TDA", "Trips.TDA"}) {
    for (const Item& item : ReadItems(folder + file)) {
      // Inside an archive file the records sit in category 0, whatever slot they had on the
      // desktop (3 or 7 here), since the file itself stands for the category.
      EXPECT_EQ(item.category, 0) << file << " " << item.description;
    }
  }
  // A record that reaches its file keeps its id, unlike one that is put back on the desktop, whose
  // id becomes 0.
  EXPECT_EQ(ReadItems(folder + "Trips.TDA")[0].id, 12u);
  EXPECT_EQ(engine->MainTable()->GetRecordCount(), 0);
}

TEST_F(Archives, ACategoryOutOfRangeGoesToCategoryZerosFile) {
  Desktop({{0, 0, "Misc"}});
  // 20 and -2 lie on either side of the slots 0 to 15, so both bounds of the check are covered.
  Archive({Archived(11, 20, "far"), Archived(12, 0, "near"), Archived(13, -2, "below")});
  EXPECT_EQ(engine->WriteArchives(), 0);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Misc.TDA"}));
  std::vector<std::string> got = Descriptions("Misc.TDA");
  // Sorted because this test does not fix the order in which the three records reach the shared
  // file.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"below", "far", "near"}));
}

TEST_F(Archives, WithoutThatCategoryOnTheDesktopTheFileIsUnfiled) {
  // Category 5 is in range but has no entry on the desktop, and 20 is out of range; both fall back
  // to category 0, which has no name here either. The file lists five before far although far was
  // added first: category 5 is handled before 20.
  Archive({Archived(11, 20, "far"), Archived(12, 5, "five")});
  EXPECT_EQ(engine->WriteArchives(), 0);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Unfiled.TDA"}));
  EXPECT_EQ(Descriptions("Unfiled.TDA"), (std::vector<std::string>{"five", "far"}));
}

TEST_F(Archives, NothingToArchiveWritesNoFile) {
  EXPECT_EQ(engine->WriteArchives(), 0);
  EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(Archives, HandheldCategoryNamesNeverLeaveTheFolder) {
  // Names that would climb out of the folder, name the folder itself, add a path level, hold only
  // control characters or start at the root.
  const std::vector<std::string> names{"../up", "..", ".", "a/b", "\x01\x02", "/etc/x"};
  std::vector<Cat> cats;
  for (size_t i = 0; i < names.size(); ++i) {
    cats.push_back({static_cast<int32_t>(i), static_cast<uint8_t>(i), names[i]});
  }
  Desktop(cats);
  // DirName gives a path without the closing slash, so that slash is cut from folder before the
  // two are compared.
  const std::string inFolder = folder.substr(0, folder.size() - 1);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = engine->ArchivePath(static_cast<int32_t>(i));
    EXPECT_EQ(platform::DirName(path), inFolder) << names[i];
    const std::string base = platform::BaseName(path);
    // A name reduced to nothing or to dots would leave a base such as ".TDA"; a leading dot is
    // ruled out altogether.
    EXPECT_TRUE(base != ".TDA" && base != "..TDA" && base != "...TDA" && base[0] != '.')
        << names[i] << " -> " << base;
    Archive({Archived(static_cast<uint32_t>(10 + i), static_cast<int32_t>(i), names[i])});
  }
  // The parent folder is listed before the archives are written, since a name like "../up" taken
  // literally would add an entry there.
  const std::vector<std::string> around = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(inFolder).parent_path())) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }();
  EXPECT_EQ(engine->WriteArchives(), 0);
  // One file for each name also means that no two of the odd names may end up as the same file
  // name, which would mix two categories.
  EXPECT_EQ(FilesInFolder().size(), names.size());
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(fs::path(inFolder).parent_path())) {
    after.push_back(e.path().filename().string());
  }
  EXPECT_EQ(after, around);
}

// What no saved file holds goes back to the desktop, still to be archived.
TEST_F(Archives, AnUnreadableFileKeepsItsRecordsOnTheDesktop) {
  Desktop({{0, 0, "Unfiled"}, {1, 1, "Business"}, {3, 3, "Home"}});
  const std::string junk = "not a table file at all";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the engine opens it.
  std::ofstream(folder + "Home.TDA") << junk;
  Archive({Archived(11, 3, "a"), Archived(12, 1, "b"), Archived(13, 3, "c")});

  // The damaged file decides the return code, yet Business.TDA is still written with its record.
  EXPECT_EQ(engine->WriteArchives(), kRowtabDamagedFile);

  EXPECT_EQ(Descriptions("Business.TDA"), (std::vector<std::string>{"b"}));
  std::ifstream in(folder + "Home.TDA");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
  const std::vector<Item> kept = ItemsOf(*engine->MainTable());
  ASSERT_EQ(kept.size(), 2u);
  for (const Item& item : kept) {
    // A returned record has lost its id and status but keeps the archive flag and its own category
    // 3, not the 0 it would have in a file, so a later run can file it again.
    EXPECT_EQ(item.id, 0u);
    EXPECT_EQ(item.status, kStatusNone);
    EXPECT_TRUE(item.archived);
    EXPECT_EQ(item.category, 3);
  }
  EXPECT_EQ(kept[0].description, "a");
  EXPECT_EQ(kept[1].description, "c");
}

TEST_F(Archives, AFailedAddKeepsTheWholeUnsavedFileOnTheDesktop) {
  Desktop({{0, 0, "Unfiled"}, {1, 1, "Business"}, {3, 3, "Home"}});
  WriteDesktop({Filed(1, 0, "old")}, {}, folder + "Home.TDA");
  Archive(
      {Archived(11, 3, "a"), Archived(12, 1, "b"), Archived(13, 3, "c"), Archived(14, 20, "far")});
  // Adds are counted across files: the first puts b into Business, the second a into Home, and the
  // third, for c, fails. The row "old" that Home.TDA already holds is not counted.
  engine->failAdd = 3;  // b, a, then c

  EXPECT_EQ(engine->WriteArchives(), kAddToTableFailed);

  EXPECT_EQ(Descriptions("Business.TDA"), (std::vector<std::string>{"b"}));
  // The add of a succeeded only in memory. Home is not saved after the failure, so the file on
  // disk still has just its old row, and a must go back to the desktop together with c.
  EXPECT_EQ(Descriptions("Home.TDA"), (std::vector<std::string>{"old"}));
  // The failed add ends the run before far's turn, so category zero's file is not created.
  EXPECT_FALSE(fs::exists(folder + "Unfiled.TDA"));
  std::vector<std::pair<std::string, int32_t>> kept;
  for (const Item& item : ItemsOf(*engine->MainTable())) {
    EXPECT_TRUE(item.archived);
    EXPECT_EQ(item.id, 0u);
    kept.emplace_back(item.description, item.category);
  }
  // far returns with its out-of-range category 20, not with the 0 it would have been filed under.
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, int32_t>>{{"a", 3}, {"c", 3}, {"far", 20}}));
}

}  // namespace
}  // namespace enginetest
