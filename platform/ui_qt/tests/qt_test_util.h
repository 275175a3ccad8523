// The Qt front-end's fixture: one QApplication for the process on the
// offscreen platform, a loop of the test's own and a QtFrontEnd as the
// current front-end.
#pragma once

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgloop/message_loop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/front_end.h"
#include "platform/ui/headless_front_end.h"
#include "platform/ui_qt/dialog_window.h"
#include "platform/ui_qt/qt_front_end.h"

namespace qt_test {

// The widget of a control of a dialog's window, null when none or of another type.
template <typename W = QWidget>
W* WidgetOf(platform::ui_qt::DialogWindow& window, int id) {
  return window.findChild<W*>(platform::ui_qt::DialogWindow::NameOf(id));
}

inline QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  if (auto* area = qobject_cast<QPlainTextEdit*>(w)) return area->toPlainText();
  if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
  return {};
}

// A user's click on a control's button.
inline void Click(platform::ui_qt::DialogWindow& window, int id) {
  auto* button = WidgetOf<QAbstractButton>(window, id);
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// A message box waiting for its user gets its default button; false for a dialog.
inline bool AnsweredABox(platform::ui::Dialog& dialog, platform::ui_qt::DialogWindow& window) {
  if (dialog.kind() != platform::ui::DialogKind::kMessageBox) return false;
  Click(window, dialog.defaultButton());
  return true;
}

inline QApplication& App() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "platform_ui_qt_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Writes the widget's picture to the build tree's screenshots folder.
inline void Screenshot(QWidget& widget, const std::string& name) {
  const QString dir = QStringLiteral(TANDRY_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(widget.grab().save(dir + "/" + QString::fromStdString(name) + ".png"))
      << "screenshot " << name;
}

class QtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    platform::ui::Headless().SetEcho(false);
    frontEnd = std::make_unique<platform::ui_qt::QtFrontEnd>(loop);
    platform::ui::SetFrontEnd(frontEnd.get());
  }
  void TearDown() override {
    platform::ui::SetFrontEnd(nullptr);
    frontEnd.reset();
  }

  platform::MessageLoop loop;
  std::unique_ptr<platform::ui_qt::QtFrontEnd> frontEnd;
};

// One dialog opened as the program opens it: its texts by control id checked
// and its window captured when it first waits, then the user's doings, then
// its result and what it left behind.
struct Case {
  const char* name;
  std::function<int()> run;  // opens the dialog modally, answers its result
  std::vector<std::pair<int, std::string>> texts;
  std::function<void(platform::ui::Dialog&, platform::ui_qt::DialogWindow&)> act;
  int result;
  std::function<void()> after = [] {};
};

class DialogCaseTest : public QtTest {
 protected:
  void Run(const Case& c) {
    SCOPED_TRACE(c.name);
    int waits = 0;
    frontEnd->SetAnswerHook(
        [&](platform::ui::Dialog& dialog, platform::ui_qt::DialogWindow& window) {
          if (waits++ > 0) return;
          EXPECT_TRUE(window.isVisible());
          EXPECT_EQ(window.windowTitle().toStdString(), dialog.caption());
          for (const auto& [id, text] : c.texts) {
            QWidget* w = WidgetOf(window, id);
            ASSERT_NE(w, nullptr) << "control " << id;
            EXPECT_EQ(TextOf(w).toStdString(), text) << "control " << id;
          }
          Screenshot(window, c.name);
          c.act(dialog, window);
        });
    EXPECT_EQ(c.run(), c.result);
    EXPECT_GE(waits, 1);
    c.after();
    frontEnd->SetAnswerHook(nullptr);
  }
};

}  // namespace qt_test
