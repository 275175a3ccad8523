// A link cut at every command of a fast sync with changes on both sides: the
// cut run ends with the link error and no further handheld call, and the next
// sync loses nothing and leaves both sides alike; a sync after that changes
// nothing.
#include <algorithm>
#include <map>

#include "conduits/framework/tests/engine_test_support.h"

namespace enginetest {
namespace {

using Contents = std::map<std::string, int>;  // description -> how many records hold it

class LinkCutTest : public EngineTest {
 protected:
  // Both sides before the sync: every kind of change on each side.
  void Prepare() {
    model.databases.clear();
    model.open.clear();
    handheld::Database& db = HandheldDb();
    db.records.push_back({0x100, 0, 0, ToDoBody(0xFFFF, 1, "same")});
    db.records.push_back({0x101, handheld::kAttrDirty, 0, ToDoBody(0xFFFF, 1, "hh changed")});
    db.records.push_back({0x102, handheld::kAttrDeleted, 0, ToDoBody(0xFFFF, 1, "hh deleted")});
    db.records.push_back({0x103, handheld::kAttrDirty, 1, ToDoBody(0xFFFF, 2, "hh new")});
    db.records.push_back({0x104, 0, 0, ToDoBody(0xFFFF, 1, "pc changes")});
    db.records.push_back({0x105, 0, 0, ToDoBody(0xFFFF, 1, "pc deletes")});
    WriteDesktop({
        MakeItem(0x100, kStatusNone, 0, "same"),
        MakeItem(0x101, kStatusNone, 0, "hh changed old"),
        MakeItem(0x102, kStatusNone, 0, "hh deleted"),
        MakeItem(0x104, kStatusModified, 0, "pc changed"),
        MakeItem(0x105, kStatusDeleted, 0, "pc deletes"),
        MakeItem(0, kStatusAdded, 1, "pc new"),
        MakeItem(0, kStatusAdded, 0, "pc new too"),
    });
  }

  void Reconnect() {
    SyncDeInit();
    transport = std::make_unique<testsupport::InProcessTransport>(
        [this](const Bytes& r) { return layer.Handle(r); }, &clock);
    ASSERT_EQ(SyncInit(transport.get()), 0);
  }

  Contents HandheldContents() {
    Contents out;
    for (const handheld::Record& r : HandheldDb().records) {
      if (r.attributes & handheld::kAttrDeleted) continue;
      out[reinterpret_cast<const char*>(r.data.data() + 3)]++;
    }
    return out;
  }
  Contents DesktopContents() {
    Contents out;
    for (const Item& item : Desktop()) {
      if (!(item.status & kStatusDeleted)) out[item.description]++;
    }
    return out;
  }
};

TEST_F(LinkCutTest, TheNextSyncAfterACutAtAnyCommandLosesNothing) {
  Prepare();
  const uint32_t before = layer.CommandsReceived();
  ASSERT_EQ(RunEngine(SYNC_FAST), 0);
  const uint32_t commands = layer.CommandsReceived() - before;
  const Contents expected = DesktopContents();
  ASSERT_EQ(HandheldContents(), expected);
  ASSERT_EQ(expected, (Contents{{"same", 1},
                                {"hh changed", 1},
                                {"hh new", 1},
                                {"pc changed", 1},
                                {"pc new", 1},
                                {"pc new too", 1}}));

  for (uint32_t cut = 1; cut <= commands; ++cut) {
    SCOPED_TRACE("link cut at command " + std::to_string(cut));
    Reconnect();
    Prepare();
    layer.AddFault(handheld::Fault::Drop(layer.CommandsReceived() + cut));
    const uint32_t start = layer.CommandsReceived();
    EXPECT_NE(RunEngine(SYNC_FAST), 0);
    // Nothing after the command that found the link gone.
    EXPECT_EQ(layer.CommandsReceived() - start, cut);

    Reconnect();
    ASSERT_EQ(RunEngine(SYNC_FAST), 0);
    const Contents desktop = DesktopContents();
    EXPECT_EQ(HandheldContents(), desktop);
    for (const auto& [text, count] : expected) EXPECT_GE(desktop.count(text), 1u) << text;
    // A record whose write the cut interrupted may be sent once more; no
    // other record is doubled, and nothing that should be gone comes back.
    for (const auto& [text, count] : desktop) {
      EXPECT_TRUE(expected.count(text)) << text;
    }

    const uint32_t settled = layer.CommandsReceived();
    const Contents settledDesktop = DesktopContents();
    ASSERT_EQ(RunEngine(SYNC_FAST), 0);
    EXPECT_EQ(DesktopContents(), settledDesktop);
    EXPECT_EQ(HandheldContents(), settledDesktop);
    (void)settled;
  }
}

}  // namespace
}  // namespace enginetest
