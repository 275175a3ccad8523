// Helpers for the manager's dialog tests: a user who answers from a list of
// steps (scripted answers, and things done to a dialog that the script
// cannot say, such as a click in a list), a private home with a user
// database in it, and ways to read the database back from disk.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "manager/users/user_mgr.h"
#include "platform/files/paths.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui/toolkit/tests/toolkit_test_util.h"

namespace dialogs_test {

using platform::ui::Answer;
using platform::ui::Dialog;
using platform::ui::DialogKind;
using platform::ui::ShownDialog;

// Records like the headless front-end; each time a dialog waits, it first
// does the actions at the front of its steps, then gives the next answer.
// An action that waits leaves the dialog without an answer until it asks
// again. Without steps left it answers as the headless front-end does.
class User : public platform::ui::HeadlessFrontEnd {
 public:
  using Action = std::function<void(Dialog&)>;

  User() { SetEcho(false); }

  User& Then(Answer answer) {
    steps_.push_back({std::move(answer), nullptr, false});
    return *this;
  }
  User& Do(Action action) {
    steps_.push_back({{}, std::move(action), false});
    return *this;
  }
  User& DoAndWait(Action action) {
    steps_.push_back({{}, std::move(action), true});
    return *this;
  }
  size_t stepsLeft() const { return steps_.size(); }

  void AnswerWanted(Dialog& dialog) override {
    while (!steps_.empty() && steps_.front().action) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step.action(dialog);
      if (step.wait) return;
    }
    if (steps_.empty()) {
      SetScript({});
    } else {
      SetScript({steps_.front().answer});
      steps_.pop_front();
    }
    HeadlessFrontEnd::AnswerWanted(dialog);
  }

 private:
  struct Step {
    Answer answer;
    Action action;
    bool wait;
  };
  std::deque<Step> steps_;
};

// The dialog of that type, for an action.
template <typename T>
T& As(Dialog& dialog) {
  T* typed = dynamic_cast<T*>(&dialog);
  if (!typed) {
    ADD_FAILURE() << "the waiting dialog is template " << dialog.templateId();
    throw std::runtime_error("wrong dialog");
  }
  return *typed;
}

struct Account {
  std::string name;
  uint32_t id;
  bool operator==(const Account&) const = default;
};

inline std::vector<Account> AccountsOf(CUserMgr& users) {
  std::vector<Account> out;
  CUser* account = nullptr;
  for (users.GetFirst(account); account != nullptr; users.GetNext(account)) {
    out.push_back({account->GetName(), account->GetId()});
  }
  return out;
}

class DialogsTest : public toolkit_test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    platform::ui::SetFrontEnd(&user);
    base = platform::DataDir();
    ASSERT_TRUE(platform::MakeDirs(base));
    users.Load(base);
  }
  void TearDown() override {
    platform::ui::SetFrontEnd(nullptr);
    ToolkitTest::TearDown();
  }

  CUser* Add(const std::string& name, uint32_t id) {
    auto account = std::make_unique<CUser>(name, id);
    CUser* kept = account.get();
    EXPECT_EQ(users.AddUser(std::move(account)), kUserMgrOk) << name;
    return kept;
  }

  // The accounts as users.dat holds them now.
  std::vector<Account> OnDisk() const {
    CUserMgr fresh;
    fresh.Load(base);
    return AccountsOf(fresh);
  }

  // The shown dialogs and boxes, in order, by template id (0 for a box).
  std::vector<int> Shown() const {
    std::vector<int> ids;
    for (const ShownDialog& d : user.record()) ids.push_back(d.templateId);
    return ids;
  }
  const ShownDialog& Box(size_t n = 0) const {
    size_t seen = 0;
    for (const ShownDialog& d : user.record()) {
      if (d.kind == DialogKind::kMessageBox && seen++ == n) return d;
    }
    ADD_FAILURE() << "fewer than " << n + 1 << " boxes";
    static const ShownDialog none;
    return none;
  }
  size_t BoxCount() const {
    size_t n = 0;
    for (const ShownDialog& d : user.record()) n += d.kind == DialogKind::kMessageBox;
    return n;
  }

  User user;
  std::string base;
  CUserMgr users;
};

// A control of a shown dialog by id (a failure, and an empty control, when none).
inline const platform::ui::Control& ControlOf(const ShownDialog& shown, int id) {
  for (const platform::ui::Control& c : shown.controls) {
    if (c.id == id) return c;
  }
  ADD_FAILURE() << "no control " << id;
  static const platform::ui::Control none;
  return none;
}

}  // namespace dialogs_test
