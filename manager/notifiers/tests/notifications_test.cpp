// The application object telling the notifiers of operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "manager/app/tests/app_test_support.h"
#include "manager/notifiers/tests/notifier_test_support.h"
#include "manager/session/manager_results.h"
#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "suite/tdlog/tdlog.h"

namespace notifiertest {
namespace {

using Calls = std::vector<std::string>;

// The call record prints arguments in decimal: 0x1234 appears as 4660, 0x2345 as 9029, and 0x3456
// would appear as 13398.
constexpr uint32_t kAnn = 0x1234, kBob = 0x2345, kCid = 0x3456;

class NotificationsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The hook holds this fixture, so it must be gone before log_ is destroyed; TearDown removes
    // it after the application has closed, which keeps lines logged on the way down.
    tdlog::SetCaptureHook([this](const tdlog::Line& line) { log_.push_back(line.text); });
  }
  void TearDown() override {
    AppTest::TearDown();  // frees the libraries before the environment goes
    tdlog::SetCaptureHook({});
  }

  // A failing ASSERT leaves only this helper, not the test that called it.
  void Register(const std::vector<std::pair<std::string, std::string>>& notifiers) {
    for (const auto& [name, path] : notifiers)
      ASSERT_TRUE(settings().SetText(managerKey(), name, path));
  }
  // Writes the accounts to disk through a manager of its own. The tests here call it before Start,
  // so the application finds them in the database.
  void AddAccounts(const std::vector<std::pair<std::string, uint32_t>>& accounts) {
    CUserMgr users;
    users.Load(platform::DataDir());
    for (const auto& [name, id] : accounts)
      ASSERT_EQ(users.AddUser(std::make_unique<CUser>(name, id)), kUserMgrOk);
    ASSERT_EQ(users.Save(), kUserMgrOk);
  }
  app::CTandryApp& Start() {
    settings().SetNumber(managerKey(), "Local", 0);
    settings().SetNumber(managerKey(), "Network", 0);
    app::CTandryApp& app = MakeApp({"-v"});
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(app.InitInstance());
    return app;
  }
  // The standard three: A, B and C in that order.
  app::CTandryApp& StartWithThree() {
    // A and C are given as bare names and B as a full path, so both accepted forms run through the
    // same tests.
    Register({{"ANotifier", "testnotify_a.so"},
              {"BNotifier", Plugin("testnotify_b.so")},
              {"CNotifier", "testnotify_c.so"}});
    return Start();
  }
  // Asks the loader and not the notifier objects, so a handle that was forgotten without dlclose
  // would show up here.
  bool NoneLoaded() const {
    return !IsLoaded(Plugin("testnotify_a.so")) && !IsLoaded(Plugin("testnotify_b.so")) &&
           !IsLoaded(Plugin("testnotify_c.so"));
  }
  // Matches part of a line in everything captured since the test began, or since log_ was last
  // cleared.
  bool Logged(const std::string& text) const {
    for (const std::string& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Needs home_ from the base class to exist already, as the call record is a file in that folder.
  NotifierEnvironment env_{home_};
  std::vector<std::string> log_;
};

TEST_F(NotificationsTest, StartUpListsTheNotifiersOfTheSettings) {
  // The second name has a lower-case "n" in "notifier", so the case-sensitive search passes it
  // over and one entry remains.
  Register({{"MyNotifier2", "testnotify_a.so"}, {"my notifier", "testnotify_b.so"}});
  app::CTandryApp& app = Start();
  ASSERT_EQ(app.notifierList().size(), 1u);
  EXPECT_EQ(app.notifierList()[0].path(), "testnotify_a.so");
  EXPECT_TRUE(env_.Calls().empty());  // nothing loaded or told at start-up
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_a.so")));
}

TEST_F(NotificationsTest, AnAccountMadeAtStartUpIsToldToTheNotifiers) {
  const std::string setup = std::string(platform::kSuiteKey) + "\\Setup";
  ASSERT_TRUE(settings().SetText(setup, "NewUser", "Dee Ray"));
  Register({{"ANotifier", "testnotify_a.so"}});
  Start();
  // Code 4 with argument 0 is the notice of a changed user database, and the final 1 marks the
  // first call since loading. The library is loaded for this notice and freed again before
  // start-up returns.
  EXPECT_EQ(env_.Calls(), (Calls{"A 4 0 1"}));
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_a.so")));
}

TEST_F(NotificationsTest, WithoutNotifiersEverythingMayRun) {
  AddAccounts({{"Ann", kAnn}});
  app::CTandryApp& app = Start();
  EXPECT_EQ(app.NotifySyncOK(), 0);
  // An account is made current first, since the started and ended notices fail without one when
  // notifiers are listed.
  ASSERT_NE(app.SelectUserById(kAnn), nullptr);
  EXPECT_EQ(app.NotifySyncStarted(), 0);
  EXPECT_EQ(app.NotifySyncEnded(true), 0);
  EXPECT_EQ(app.NotifyUserUpdate(), 0);
  EXPECT_EQ(app.NotifyStartedForAllUsers(), 0);
  EXPECT_EQ(app.NotifyEndedForAllUsers(true), 0);
}

TEST_F(NotificationsTest, AnOperationAgreedStartedAndEnded) {
  AddAccounts({{"Ann", kAnn}});
  app::CTandryApp& app = StartWithThree();
  EXPECT_EQ(app.NotifySyncOK(), 0);
  EXPECT_TRUE(IsLoaded(Plugin("testnotify_b.so")));  // the query leaves them loaded
  ASSERT_NE(app.SelectUserById(kAnn), nullptr);
  EXPECT_EQ(app.NotifySyncStarted(), 0);
  EXPECT_EQ(app.NotifySyncEnded(true), 0);
  // The last number in each record is the library's own call count. It runs 1, 2, 3 over query,
  // start and end, which shows that the libraries stayed loaded in between; a reload would begin
  // again at 1.
  EXPECT_EQ(env_.Calls(), (Calls{"A 0 0 1", "B 0 0 1", "C 0 0 1",  //
                                 "A 1 4660 2", "B 1 4660 2", "C 1 4660 2", "A 2 4660 3",
                                 "B 2 4660 3", "C 2 4660 3"}));
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, TheFirstRefusalStopsTheQuery) {
  app::CTandryApp& app = StartWithThree();
  env_.Answers("A", "1");
  env_.Answers("B", "0");
  EXPECT_EQ(app.NotifySyncOK(), SR_MGR_NOTIFIER);
  EXPECT_EQ(env_.Calls(), (Calls{"A 0 0 1", "B 0 0 1"}));
  EXPECT_TRUE(Logged("ERROR: " + Plugin("testnotify_b.so") + " failed the <Sync OK> query."));
  // The libraries are loaded one at a time as their turn comes, so a refusal by B leaves C
  // unloaded.
  EXPECT_FALSE(IsLoaded(Plugin("testnotify_c.so")));

  // The first refusing: the second is never asked.
  env_.ForgetCalls();
  env_.Answers("A", "0");
  EXPECT_EQ(app.NotifySyncOK(), SR_MGR_NOTIFIER);
  // The count of 2 shows that A was still loaded from the first query, although that query failed.
  EXPECT_EQ(env_.Calls(), (Calls{"A 0 0 2"}));
}

TEST_F(NotificationsTest, TheEndNoticeAfterAFatalResultTellsAllAndFreesAll) {
  AddAccounts({{"Ann", kAnn}});
  app::CTandryApp& app = StartWithThree();
  env_.Answers("B", "10");  // agrees to run, refuses the start
  ASSERT_EQ(app.NotifySyncOK(), 0);
  ASSERT_NE(app.SelectUserById(kAnn), nullptr);
  EXPECT_EQ(app.NotifySyncStarted(), SR_MGR_NOTIFIER);
  EXPECT_TRUE(
      Logged("ERROR: " + Plugin("testnotify_b.so") + " failed the <Sync Started> notification."));
  env_.ForgetCalls();
  // The answers for B are read by code: "10" agrees to 0 and refuses 1, and code 3 lies past its
  // end, which counts as agreeing. The end notice therefore succeeds.
  EXPECT_EQ(app.NotifySyncEnded(false), 0);
  // C stands at 2 where A and B stand at 3, because the start notice stopped at B and never
  // reached C. The end notice still goes to C.
  EXPECT_EQ(env_.Calls(), (Calls{"A 3 4660 3", "B 3 4660 3", "C 3 4660 2"}));
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, NoticesOfAnOperationNeedACurrentAccount) {
  app::CTandryApp& app = StartWithThree();
  ASSERT_EQ(app.NotifySyncOK(), 0);
  EXPECT_EQ(app.NotifySyncStarted(), SR_MGR_NOTIFIER);
  // Called although it must fail without an account, because the end notice is also what frees the
  // libraries loaded by the query.
  EXPECT_EQ(app.NotifySyncEnded(true), SR_MGR_NOTIFIER);
  EXPECT_EQ(env_.Calls().size(), 3u);  // only the query
  // What the query loaded goes all the same.
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, RefusingLibrariesAreThoseMissingWithoutTheEntryOrOutside) {
  const std::string elsewhere = home_.path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  const std::string copy = elsewhere + "/testnotify_c.so";
  std::filesystem::copy_file(Plugin("testnotify_c.so"), copy);
  // outside tells whether the path fails the folder check, which adds a log line of its own to the
  // failed query.
  struct Case {
    std::string path;
    bool outside;
  };
  // The first library passes the folder check but has no file to load, and the second loads but
  // lacks TD_Notify. The other two are stopped by the folder check. All four end as a failed
  // query.
  for (const Case& c : {Case{"testnotify_missing.so", false}, Case{"testnotify_none.so", false},
                        Case{copy, true}, Case{"../elsewhere/testnotify_c.so", true}}) {
    SCOPED_TRACE(c.path);
    log_.clear();
    // The store outlives each round, so the names of the previous round are removed before new
    // ones are registered.
    settings().DeleteKey(managerKey());
    // The second entry is a working notifier; the empty call record below proves that the query
    // stopped before it.
    Register({{"Notifier", c.path}, {"NotifierAfter", "testnotify_a.so"}});
    app::CTandryApp& app = Start();
    EXPECT_EQ(app.NotifySyncOK(), SR_MGR_NOTIFIER);
    EXPECT_TRUE(Logged("ERROR: " + c.path + " failed the <Sync OK> query."));
    EXPECT_EQ(Logged("ERROR: " + c.path + " is not loaded"), c.outside);
    EXPECT_FALSE(IsLoaded(copy));
    EXPECT_TRUE(env_.Calls().empty());
    // Destroys this round's application, and with it the loaded libraries, before the next round
    // starts another.
    app_.reset();
  }
}

TEST_F(NotificationsTest, TheUserNoticeStopsAtTheFirstFailureAndFreesEveryOneItLoaded) {
  app::CTandryApp& app = StartWithThree();
  // Five characters cover codes 0 to 4; the last one is what refuses the user notice, code 4.
  env_.Answers("B", "00000");
  EXPECT_EQ(app.NotifyUserUpdate(), SR_MGR_NOTIFIER);
  EXPECT_EQ(env_.Calls(), (Calls{"A 4 0 1", "B 4 0 1"}));
  EXPECT_TRUE(
      Logged("ERROR: " + Plugin("testnotify_b.so") + " failed the <Update User> notification."));
  // A had agreed and B had refused, yet both are freed: stopping early does not skip the freeing.
  EXPECT_TRUE(NoneLoaded());

  env_.ForgetCalls();
  env_.Answers("B", "");
  EXPECT_EQ(app.NotifyUserUpdate(), 0);
  EXPECT_EQ(env_.Calls(), (Calls{"A 4 0 1", "B 4 0 1", "C 4 0 1"}));  // loaded afresh each time
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, EveryAccountIsToldOfTheStartAndTheEnd) {
  AddAccounts({{"Ann", kAnn}, {"Bob", kBob}});
  Register({{"ANotifier", "testnotify_a.so"}, {"BNotifier", "testnotify_b.so"}});
  app::CTandryApp& app = Start();
  ASSERT_EQ(app.NotifySyncOK(), 0);
  // Empties the record file only. The counters inside the loaded libraries go on, so the next
  // calls are numbered from 2.
  env_.ForgetCalls();
  EXPECT_EQ(app.NotifyStartedForAllUsers(), 0);
  EXPECT_EQ(app.NotifyEndedForAllUsers(true), 0);
  // Accounts form the outer loop and notifiers the inner one: A and B hear of Ann before either
  // hears of Bob. The counts run from 2 to 5 without a restart, so one load serves both accounts
  // and both notices.
  EXPECT_EQ(env_.Calls(), (Calls{"A 1 4660 2", "B 1 4660 2", "A 1 9029 3", "B 1 9029 3",
                                 "A 2 4660 4", "B 2 4660 4", "A 2 9029 5", "B 2 9029 5"}));
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, ARefusedStartEndsTheAccountsAlreadyStarted) {
  AddAccounts({{"Ann", kAnn}, {"Bob", kBob}, {"Cid", kCid}});
  Register({{"ANotifier", "testnotify_a.so"}, {"BNotifier", "testnotify_b.so"}});
  app::CTandryApp& app = Start();
  // B refuses any code that carries Bob's id. The query carries argument 0 and so still passes.
  env_.RefuseArgument("B", static_cast<int32_t>(kBob));
  ASSERT_EQ(app.NotifySyncOK(), 0);
  env_.ForgetCalls();
  EXPECT_EQ(app.NotifyStartedForAllUsers(), SR_MGR_NOTIFIER);
  // The end notices use code 3, for a failure. B refuses Bob's end as well, but the round goes on.
  // Cid, who would appear as 13398, was never started and gets no notice of either kind.
  EXPECT_EQ(env_.Calls(), (Calls{"A 1 4660 2", "B 1 4660 2", "A 1 9029 3", "B 1 9029 3",
                                 // Ann was told she started; the refused Bob ends failed.
                                 "A 3 4660 4", "B 3 4660 4", "A 3 9029 5", "B 3 9029 5"}));
  ASSERT_NE(app.currentUser(), nullptr);
  // The account whose start was refused stays the current one.
  EXPECT_EQ(app.currentUser()->GetId(), kBob);
  EXPECT_TRUE(NoneLoaded());
}

TEST_F(NotificationsTest, AnAccountGoneBeforeTheEndNoticeStillFreesTheLibraries) {
  AddAccounts({{"Ann", kAnn}, {"Bob", kBob}});
  app::CTandryApp& app = StartWithThree();
  ASSERT_EQ(app.NotifySyncOK(), 0);
  ASSERT_EQ(app.NotifyStartedForAllUsers(), 0);
  {
    // Another program of the suite removes Bob meanwhile.
    CUserMgr users;
    // This manager works on the saved database and not on the application's objects, so the
    // application can learn of the removal only from there.
    users.Load(platform::DataDir());
    ASSERT_EQ(users.DeleteUser(kBob), kUserMgrOk);
    ASSERT_EQ(users.Save(), kUserMgrOk);
  }
  env_.ForgetCalls();
  EXPECT_EQ(app.NotifyEndedForAllUsers(false), SR_MGR_NOTIFIER);
  // Each library has counted the query and two starts, so Ann's end is call 4. Bob can no longer
  // be selected: he gets no notice and the result is a failure, but the libraries are freed all
  // the same.
  EXPECT_EQ(env_.Calls(), (Calls{"A 3 4660 4", "B 3 4660 4", "C 3 4660 4"}));
  EXPECT_TRUE(NoneLoaded());
}

}  // namespace
}  // namespace notifiertest
