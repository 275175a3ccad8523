/*
 * Runs the dialog that lists conduits with their coming actions, against fake conduits and a
 * scripted user. The fixture fills the sync, install and backup lists with FakeEntry objects and
 * supplies hooks that name the conduits and record library loading. A typical test sets an
 * account's preferences, queues the user's steps, lets the modal loop play them, and then checks
 * the preferences left behind. Rows are copied out inside the steps, because they are gone once
 * the dialog closes. The last tests cover the command around the dialog and the drawing of a row.
 */
#include "manager/dialogs/custom_dialog.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manager/conduit/conduit_api.h"
#include "manager/dialogs/tests/dialogs_test_util.h"

namespace {

using namespace platform::ui;
using namespace dialogs_test;

// An entry whose default action, display name and configuration answer the
// test is given; the action texts are the real ones of its kind.
template <typename Base>
class FakeEntry : public Base {
 public:
  FakeEntry(CConduitList* owner, uint32_t creator, int32_t defaultAction)
      : Base(owner, 0), defaultAction_(defaultAction) {
    // this-> is needed because Base is a template parameter, and its members are not found by a
    // plain name. The key carries the creator in decimal, so kTasks, 0x7461736B, gives the
    // 1952543595 that a later test expects.
    this->SetCreator(creator);
    this->SetSettingsKey("Software\\Conduits\\" + std::to_string(creator));
  }
  bool SyncTypeToAction(int32_t& out) override {
    out = defaultAction_;
    return true;
  }
  int32_t ConfigureEntry(CUser*, ConduitActionRecord* record, int32_t*) override {
    // The copy is taken before the answer is filled in, so seen holds what the dialog passed, one
    // record for each call, cancelled ones included.
    seen.push_back(*record);
    if (!answer) return 1;  // cancelled
    record->syncType = answer->type;
    record->choiceFlag = answer->flag;
    return 0;
  }
  struct Choice {
    SyncType type;
    int32_t flag;
  };
  std::optional<Choice> answer;
  std::vector<ConduitActionRecord> seen;

 private:
  int32_t defaultAction_;
};

// kBroken gets no name in SetUp, and kUnshown is put in no list; both serve as ids that the dialog
// must not show.
constexpr uint32_t kTasks = 0x7461736B, kMemo = 0x6D656D6F, kBroken = 0x62726F6B,
                   kInstall = 0x696E7374, kBackup = 0x6261636B, kUnshown = 0x756E7368;

class CustomDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    tasks = Insert<CConduitDLL>(sync, kTasks, ACTION_SYNCHRONIZE);
    Insert<CConduitDLL>(sync, kMemo, ACTION_SYNCHRONIZE);
    Insert<CConduitDLL>(sync, kBroken, ACTION_SYNCHRONIZE);
    Insert<CInstallConduitDLL>(install, kInstall, ACTION_DESKTOP_OVERWRITES);
    Insert<CBackupConduitDLL>(backup, kBackup, ACTION_SYNCHRONIZE);
    // The tab and the text after it must not reach the row: the first test expects plain "Tasks".
    names = {{kTasks, "Tasks\tkeeps your to-do list"},
             {kMemo, "Memos"},
             {kInstall, "Install"},
             {kBackup, "Backup"}};
    hooks.displayName = [this](CConduitDLL& entry, const CUser*, std::string& name) {
      auto it = names.find(entry.creator());
      if (it == names.end()) return false;  // its library does not load
      name = it->second;
      return true;
    };
    hooks.loadSessionLibraries = [this](bool load) {
      libraries.push_back(load);
      return intptr_t{0};
    };
  }
  template <typename T>
  FakeEntry<T>* Insert(CConduitList& list, uint32_t creator, int32_t action) {
    auto entry = std::make_unique<FakeEntry<T>>(&list, creator, action);
    FakeEntry<T>* kept = entry.get();
    std::unique_ptr<CConduitDLL> base(std::move(entry));
    EXPECT_TRUE(list.InsertByPriority(base));
    return kept;
  }
  std::vector<std::string> Lines(const CCustomDlg& d) const {
    std::vector<std::string> out;
    for (const auto& item : d.items()) out.push_back(item.name + " | " + item.actionText);
    return out;
  }
  // Runs the dialog: the first wait comes before it is ready, then act, then Done.
  void Run(CCustomDlg& dialog, User::Action act) {
    // The steps are queued first because DoModal does not return until the dialog is closed. They
    // run inside it, so the lambdas may hold the test's locals by reference.
    user.DoAndWait([](Dialog&) {}).Do(std::move(act)).Then(Answer::Press(IDOK));
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }

  CConduitList sync;
  CInstallConduitList install;
  CBackupConduitList backup;
  FakeEntry<CConduitDLL>* tasks = nullptr;
  std::map<uint32_t, std::string> names;
  CustomDialogHooks hooks;
  std::vector<bool> libraries;
};

TEST_F(CustomDialogTest, ListsEachLoadableConduitWithTheActionItWillTake) {
  CUser* ann = Add("Ann", 300);
  // Memo has both kinds of preference, and the temporary one wins. Tasks has none and shows its
  // default, the install entry's stored preference beats its default, and the backup entry shows
  // "Do Nothing" although both its default and its preference say synchronize. kBroken has no row.
  ann->SetPermanentPreference(kMemo, ACTION_DESKTOP_OVERWRITES);
  ann->SetTemporaryPreference(kMemo, ACTION_HANDHELD_OVERWRITES);
  ann->SetPermanentPreference(kInstall, ACTION_DO_NOTHING);
  ann->SetPermanentPreference(kBackup, ACTION_SYNCHRONIZE);
  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  std::vector<std::string> shown;
  Run(dialog, [&](Dialog&) { shown = Lines(dialog); });
  EXPECT_EQ(shown, (std::vector<std::string>{"Tasks | Synchronize the files",
                                             "Memos | Handheld overwrites Desktop",
                                             "Install | Do Nothing", "Backup | Do Nothing"}));
  EXPECT_EQ(libraries, (std::vector<bool>{true, false}));
  EXPECT_TRUE(dialog.items().empty());  // freed at close
}

TEST_F(CustomDialogTest, ChangeStoresTheChoiceAsTemporaryOrPermanent) {
  CUser* ann = Add("Ann", 300);
  ann->SetPermanentPreference(kTasks, ACTION_SYNCHRONIZE);
  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  std::string after;
  tasks->answer = {{SYNC_DESKTOP_OVERWRITES, 0}};  // desktop overwrites, this session only
  Run(dialog, [&](Dialog& d) {
    ASSERT_TRUE(d.Select(IDC_CUSTOM_LIST, 0));
    d.Press(IDC_CUSTOM_CHANGE);
  });
  ASSERT_EQ(tasks->seen.size(), 1u);
  EXPECT_EQ(tasks->seen[0].choiceFlag, 1);  // the shown action is the permanent one
  EXPECT_EQ(tasks->seen[0].registryRoot, kConduitRegistryRoot);
  EXPECT_STREQ(tasks->seen[0].registryKey, "Software\\Conduits\\1952543595");
  EXPECT_EQ(std::string(tasks->seen[0].userFolder), platform::JoinPath(base, ann->GetDirectory()));
  int32_t action = -1;
  // Flag 0 leaves the permanent choice at synchronize and adds a temporary one beside it.
  EXPECT_EQ(ann->FindTemporaryPreference(kTasks, action), 0);
  EXPECT_EQ(action, ACTION_DESKTOP_OVERWRITES);
  ann->FindPermanentPreference(kTasks, action);
  EXPECT_EQ(action, ACTION_SYNCHRONIZE);

  tasks->answer = {{SYNC_HANDHELD_OVERWRITES, kChoicePermanent}};
  CCustomDlg again(&install, &sync, &backup, &users, ann, 0, hooks);
  // No row is picked here, since the dialog opens with the first one selected. A permanent answer
  // replaces the stored action and removes the temporary one, which would otherwise still win.
  Run(again, [&](Dialog& d) { d.Press(IDC_CUSTOM_CHANGE); });
  EXPECT_NE(ann->FindTemporaryPreference(kTasks, action), 0);
  ann->FindPermanentPreference(kTasks, action);
  EXPECT_EQ(action, ACTION_HANDHELD_OVERWRITES);

  tasks->answer.reset();  // cancelled: nothing changes
  CCustomDlg third(&install, &sync, &backup, &users, ann, 0, hooks);
  Run(third, [&](Dialog& d) { d.Press(IDC_CUSTOM_CHANGE); });
  ann->FindPermanentPreference(kTasks, action);
  EXPECT_EQ(action, ACTION_HANDHELD_OVERWRITES);
}

TEST_F(CustomDialogTest, ADoubleClickInTheListChangesThatRow) {
  CUser* ann = Add("Ann", 300);
  tasks->answer = {{SYNC_DESKTOP_OVERWRITES, 0}};
  CCustomDlg clicked(&install, &sync, &backup, &users, ann, 0, hooks);
  Run(clicked, [](Dialog& d) { EXPECT_TRUE(d.Select(IDC_CUSTOM_LIST, 0)); });
  EXPECT_TRUE(tasks->seen.empty());  // a click only selects

  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  // Needs no press of the Change button: the double click alone reaches ConfigureEntry, and flag 0
  // stores the result as temporary.
  Run(dialog, [](Dialog& d) { EXPECT_TRUE(d.DoubleClick(IDC_CUSTOM_LIST, 0)); });
  ASSERT_EQ(tasks->seen.size(), 1u);
  int32_t action = -1;
  EXPECT_EQ(ann->FindTemporaryPreference(kTasks, action), 0);
  EXPECT_EQ(action, ACTION_DESKTOP_OVERWRITES);
}

TEST_F(CustomDialogTest, DefaultDropsEveryTemporaryPreference) {
  CUser* ann = Add("Ann", 300);
  ann->SetTemporaryPreference(kTasks, ACTION_DO_NOTHING);
  // This conduit is in no list, so the dialog has no row for it; Default has to clear its
  // preference all the same.
  ann->SetTemporaryPreference(kUnshown, ACTION_DO_NOTHING);
  ann->SetPermanentPreference(kMemo, ACTION_HANDHELD_OVERWRITES);
  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  std::vector<std::string> before, after;
  Run(dialog, [&](Dialog& d) {
    before = Lines(dialog);
    d.Press(IDC_CUSTOM_DEFAULT);
  });
  // Shows that the temporary preference was in force before the button was pressed, so the empty
  // result checked next comes from Default.
  EXPECT_EQ(before[0], "Tasks | Do Nothing");
  EXPECT_TRUE(ann->TemporaryPreferences().empty());
  ASSERT_EQ(ann->PermanentPreferences().size(), 1u);
}

// The account box carries ids: an account whose own name ends in the
// profiles' mark is still itself.
TEST_F(CustomDialogTest, ChoosingAnAccountFindsItById) {
  CUser* ann = Add("Ann", 300);
  CUser* marked = Add("Ann (profile)", 301);
  // The entry with id 7 must not appear in the account box, so index 1 stands for id 301.
  Add("A profile", 7);
  marked->SetTemporaryPreference(kTasks, ACTION_DO_NOTHING);
  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  std::vector<std::string> entries;
  Run(dialog, [&](Dialog& d) {
    entries = d.FindControl(IDC_CUSTOM_ACCOUNT)->items;
    ASSERT_TRUE(d.Select(IDC_CUSTOM_ACCOUNT, 1));
  });
  EXPECT_EQ(entries, (std::vector<std::string>{"Ann", "Ann (profile)"}));
  EXPECT_EQ(dialog.account(), marked);
}

TEST_F(CustomDialogTest, TheCommandLowersItsCountersOnEveryWayOut) {
  // modal and busy go up and down, so 0 after a run means that each raise was matched, while saved
  // just counts up.
  int modal = 0, busy = 0, saved = 0;
  CustomCommandHost host;
  host.sync = &sync;
  host.install = &install;
  host.backup = &backup;
  host.hooks = hooks;
  host.enterModal = [&] { ++modal; };
  host.leaveModal = [&] { --modal; };
  host.setBusy = [&](bool on) { busy += on ? 1 : -1; };
  host.saveUsers = [&] { ++saved; };
  CUserMgr empty;
  host.loadUsers = [&] { return &empty; };

  // A database without users gives -1 and a box, with nothing saved; a null database gives -1 too.
  EXPECT_EQ(RunCustomDialog(host), -1);  // no account
  EXPECT_EQ(BoxCount(), 1u);
  EXPECT_EQ(Box().text, "There are no users in the database.");
  EXPECT_EQ(modal, 0);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(saved, 0);

  host.loadUsers = [] { return nullptr; };  // no database at all
  EXPECT_EQ(RunCustomDialog(host), -1);
  EXPECT_EQ(modal, 0);
  EXPECT_EQ(busy, 0);

  Add("Ann", 300);
  CUser* bob = Add("Bob", 301);
  host.loadUsers = [&] { return &users; };
  host.accountId = 301;
  int inside = 0;
  user.DoAndWait([&](Dialog&) { inside = modal + busy; }).Then(Answer::Escape());
  EXPECT_EQ(RunCustomDialog(host), IDCANCEL);
  // modal and busy are both 1 while the dialog is open, hence 2.
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(modal, 0);
  EXPECT_EQ(busy, 0);
  // The users are saved once even though the dialog was cancelled.
  EXPECT_EQ(saved, 1);
  (void)bob;
}

}  // namespace

namespace {

using custom::DrawAction;
using custom::FocusMark;
using custom::RowDrawing;
using custom::TextRun;
using platform::ui::Colour;
using platform::ui::Rect;

// Each colour told apart, so that a row drawn in the wrong one shows.
constexpr Colour kWindow = 0x000001, kWindowText = 0x000002, kHighlight = 0x000003,
                 kHighlightText = 0x000004;

TEST_F(CustomDialogTest, EachRowDrawsItsNameAndActionInTheColoursOfItsState) {
  user.SetSysColor(platform::ui::COLOR_WINDOW, kWindow);
  user.SetSysColor(platform::ui::COLOR_WINDOWTEXT, kWindowText);
  user.SetSysColor(platform::ui::COLOR_HIGHLIGHT, kHighlight);
  user.SetSysColor(platform::ui::COLOR_HIGHLIGHTTEXT, kHighlightText);
  // The row is 200 wide: the name begins 2 past the left edge, at 12, and the action at the
  // middle, 10 + 100 = 110.
  const Rect row{10, 20, 210, 36};
  const auto texts = [&](Colour colour) {
    return std::vector<TextRun>{{"Tasks", {12, 20, 110, 36}, colour},
                                {"Synchronize the files", {110, 20, 210, 36}, colour}};
  };
  // A whole redraw without focus ends in a frame in the row's own background colour, while one
  // with focus gets the focus rectangle. A selection change redraws fill and text but no mark, a
  // focus change touches the mark alone, and index -1, an empty list, has no row to fill.
  const struct Case {
    const char* what;
    int index;
    DrawAction action;
    bool focused;
    RowDrawing want;
  } cases[] = {
      {"selected, whole",
       0,
       DrawAction::kEntire,
       false,
       {kHighlight, texts(kHighlightText), FocusMark::kFrame, kHighlight}},
      {"not selected, whole",
       1,
       DrawAction::kEntire,
       false,
       {kWindow,
        {{"Memos", {12, 20, 110, 36}, kWindowText},
         {"Synchronize the files", {110, 20, 210, 36}, kWindowText}},
        FocusMark::kFrame,
        kWindow}},
      {"selected, whole, with the focus",
       0,
       DrawAction::kEntire,
       true,
       {kHighlight, texts(kHighlightText), FocusMark::kFocusRectangle, 0}},
      {"selection changed",
       0,
       DrawAction::kSelectionChanged,
       true,
       {kHighlight, texts(kHighlightText), FocusMark::kNone, 0}},
      {"focus came", 0, DrawAction::kFocusChanged, true, {{}, {}, FocusMark::kFocusRectangle, 0}},
      {"focus went", 0, DrawAction::kFocusChanged, false, {{}, {}, FocusMark::kNone, 0}},
      {"empty list, focused",
       -1,
       DrawAction::kEntire,
       true,
       {{}, {}, FocusMark::kFocusRectangle, 0}},
      {"empty list", -1, DrawAction::kEntire, false, {{}, {}, FocusMark::kNone, 0}},
  };
  CUser* ann = Add("Ann", 300);
  CCustomDlg dialog(&install, &sync, &backup, &users, ann, 0, hooks);
  Run(dialog, [&](Dialog&) {
    // The cases count on row 0 being selected and row 1 not; if that fails, the lambda returns
    // before comparing anything.
    ASSERT_EQ(dialog.Selection(IDC_CUSTOM_LIST), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(dialog.DrawItem(c.index, row, c.action, c.focused), c.want);
    }
  });
}

}  // namespace
