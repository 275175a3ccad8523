// The window of one dialog or box: a widget for each control of the model,
// laid out by Qt in the order of the controls (a group box around the ones
// it encloses, each radio group an exclusive one), kept in step with the model
// and handing what the user does to onAction, which runs it on the message
// loop (never inside Qt's signal).
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <vector>

#include "platform/ui/dialog.h"

class QButtonGroup;
class QLayout;
class QWidget;

namespace platform::ui_qt {

// Something the user did, done to the dialog when the loop gets to it.
using DialogAction = std::function<void(ui::Dialog&)>;

class DialogWindow : public QDialog {
 public:
  DialogWindow(ui::Dialog& dialog, QWidget* owner, std::function<void(DialogAction)> onAction);

  // The model changed: one control, or the caption and placement (null).
  void Sync(const ui::Control* control);
  void SyncAll();
  // Sized to what its controls now ask for (their pending layout requests
  // first, so that a group box's new contents count).
  void FitToContents();
  // The widget of a control id, or null.
  QWidget* ControlWidget(int id) const;
  // The exclusive group a radio's widget is in, or null.
  QButtonGroup* RadioGroupOf(int id) const;

  // The object name each control's widget carries: "control-<id>".
  static QString NameOf(int id);

 protected:
  void reject() override;  // Escape
  void closeEvent(QCloseEvent* event) override;
  // A press on the dialog itself, off its controls.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Build();
  QWidget* MakeWidget(const ui::Control& control);
  void SyncWidget(const ui::Control& control, QWidget& widget);
  void SyncDefault();
  void GroupRadios();
  // The picture that stands beside each radio that has one, by radio id.
  std::map<int, const ui::Control*> PicturesBesideRadios() const;
  // Whether a control's widget still shows it; if not, the window is built again.
  bool Fits(const ui::Control& control, const QWidget& widget) const;
  void Rebuild();

  ui::Dialog& dialog_;
  std::function<void(DialogAction)> onAction_;
  std::map<int, QWidget*> widgets_;           // children of this window
  std::map<int, ui::ControlKind> kinds_;      // what each widget was made for
  std::map<int, QButtonGroup*> radioGroups_;  // by radio id; children of this window
};

}  // namespace platform::ui_qt
