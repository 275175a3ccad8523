/*
 * Builds the Qt window of one ui::Dialog and keeps it in step with that model. Build creates and
 * places the widgets still without their state, then SyncAll copies the state in; later changes
 * come through Sync, which updates one widget or, when it no longer suits its control, lets
 * Rebuild start over. User input runs the other way: widget signals become actions carrying a
 * control id, which onAction_ receives. widgets_, kinds_ and radioGroups_ are filled by Build and
 * must match the live widgets. Build has to finish before the first sync, because label buddies
 * and radio groups decide how state is written.
 */
#include "platform/ui_qt/dialog_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/ui/message_box.h"
#include "platform/ui_qt/bitmap_art.h"
#include "platform/ui_qt/qt_fonts.h"

namespace platform::ui_qt {

namespace {

using ui::Control;
using ui::ControlKind;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

bool IsBitmapButton(const Control& c) {
  return c.kind == ControlKind::kButton && c.bitmaps[ui::kNormalBitmap].id != 0;
}

bool IsPushButton(const Control& c) {
  return c.kind == ControlKind::kButton && !IsBitmapButton(c);
}

// Pictures and bitmap buttons stand in one row, as a strip of images does.
bool IsImage(const Control& c) {
  return c.kind == ControlKind::kPicture || IsBitmapButton(c);
}

// A label keeps its mnemonic only where Qt can give it a buddy.
QString LabelText(const std::string& text, bool withMnemonic) {
  // With a mnemonic, "&Name && Co" comes out unchanged, since a QLabel with a buddy resolves the
  // marks itself. Without one it becomes "Name & Co", because a QLabel without a buddy would show
  // each '&' literally. A single '&' at the very end marks nothing and is copied as it is.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      if (text[i + 1] == '&') {
        out += withMnemonic ? "&&" : "&";
        ++i;
      } else if (withMnemonic) {
        out += '&';
      }
      continue;
    }
    out += text[i];
  }
  return QString::fromStdString(out);
}

bool HasMnemonic(const std::string& text) {
  // Steps over "&&" as a pair, so "A&&B" has no mnemonic while "&&&B" does: the first two are a
  // literal '&' and the third marks B. A trailing '&' does not count.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return true;
    ++i;
  }
  return false;
}

QStyle::StandardPixmap BoxIcon(uint32_t flags) {
  // Only the icon bits are compared, so button and other flags do not matter. A box with no icon
  // bits also ends in the default and shows the information picture.
  switch (flags & ui::MB_ICONMASK) {
    case ui::MB_ICONSTOP:
      return QStyle::SP_MessageBoxCritical;
    case ui::MB_ICONQUESTION:
      return QStyle::SP_MessageBoxQuestion;
    case ui::MB_ICONWARNING:
      return QStyle::SP_MessageBoxWarning;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

bool ShowsLines(const Control& c) {
  // A multiline password counts as a single line, because only QLineEdit can hide what is typed.
  // MakeWidget, Fits and SyncWidget all depend on this choice between the two edit widgets.
  return c.kind == ControlKind::kEdit && c.multiline && !c.password;
}

// The system's own icons keep the style's pictures; every other icon
// resource is the application's.
std::optional<QStyle::StandardPixmap> SystemIcon(int iconId) {
  switch (iconId) {
    case 32513:
      return QStyle::SP_MessageBoxCritical;
    case 32514:
      return QStyle::SP_MessageBoxQuestion;
    case 32515:
      return QStyle::SP_MessageBoxWarning;
    case 32516:
      return QStyle::SP_MessageBoxInformation;
    default:
      return std::nullopt;
  }
}

int LongTextWidth(const QWidget& w) {
  // Measured in the font the widget has at the moment of the call, so a font of its own has to be
  // set first.
  return w.fontMetrics().averageCharWidth() * 60;
}

// A button's double click. The window system gives Qt press, release,
// press, double click, release: the first pair is already the button's
// click, so the second press must not become a second click when released.
class DoubleClickFilter : public QObject {
 public:
  // The button is the filter's parent and deletes it, so button_ cannot outlive its target and
  // nobody has to keep the pointer that new returns.
  DoubleClickFilter(QAbstractButton* button, std::function<void()> onDoubleClick)
      : QObject(button), button_(button), onDoubleClick_(std::move(onDoubleClick)) {
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // A fresh press ends any pairing whose release never arrived; otherwise that stale state
        // would swallow the release of an ordinary click.
        pairing_ = false;
        return false;
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        pairing_ = true;
        onDoubleClick_();
        // Swallowing the event matters: by default Qt treats a double click as another press, and
        // its release would then emit clicked a second time.
        return true;
      case QEvent::MouseButtonRelease:
        if (!pairing_) return false;
        pairing_ = false;
        button_->setDown(false);
        return true;
      default:
        return false;
    }
  }

 private:
  QAbstractButton* button_;
  std::function<void()> onDoubleClick_;
  bool pairing_ = false;
};

}  // namespace

QString DialogWindow::NameOf(int id) {
  return QStringLiteral("control-%1").arg(id);
}

DialogWindow::DialogWindow(ui::Dialog& dialog, QWidget* owner,
                           std::function<void(DialogAction)> onAction)
    : QDialog(owner), dialog_(dialog), onAction_(std::move(onAction)) {
  // The name is built from the template id, so id 100 gives "dialog-100".
  setObjectName(QStringLiteral("dialog-%1").arg(dialog.templateId()));
  setSizeGripEnabled(false);
  Build();
  SyncAll();
}

void DialogWindow::FitToContents() {
  // A layout keeps the size a widget asked for until the widget says it
  // changed; before the window is shown nobody says so for a group box's
  // new contents.
  for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
  // Each widget tells its layout that its size hint may have changed. This and the invalidation
  // must both come before adjustSize, which would otherwise work from remembered sizes.
  for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
  adjustSize();
}

QWidget* DialogWindow::ControlWidget(int id) const {
  auto it = widgets_.find(id);
  // Looks up with find, not with [], because an inserted null entry would make Build take the
  // control for one already placed.
  return it == widgets_.end() ? nullptr : it->second;
}

void DialogWindow::Build() {
  const auto& controls = dialog_.controls();
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icons = new QVBoxLayout;
  auto* body = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  // Push buttons that come before every other control, none of them OK or
  // Cancel, stand in a row above it: page buttons over the page they switch.
  size_t leading = 0;
  while (leading < controls.size() && IsPushButton(controls[leading]) &&
         controls[leading].id != ui::IDOK && controls[leading].id != ui::IDCANCEL) {
    ++leading;
  }
  // When the dialog has nothing but such push buttons there is no page below them, so they go to
  // the ordinary button row. Two buttons followed by an edit give leading = 2; two buttons alone
  // give 0.
  if (leading == controls.size()) leading = 0;
  QHBoxLayout* heads = nullptr;
  if (leading > 0) {
    heads = new QHBoxLayout;
    outer->addLayout(heads);
  }
  icons->setAlignment(Qt::AlignTop);
  top->addLayout(icons);
  top->addLayout(body, 1);
  outer->addLayout(top, 1);
  buttons->addStretch(1);
  outer->addLayout(buttons);

  if (dialog_.kind() == ui::DialogKind::kMessageBox) {
    // This label belongs to no control and is not in widgets_, so syncing does not touch it. As a
    // direct child of the window it is deleted by Rebuild and made again here.
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(BoxIcon(dialog_.flags()), nullptr, this).pixmap(size));
    icon->setObjectName(QStringLiteral("box-icon"));
    icons->addWidget(icon);
  }

  // The group boxes open at this control, innermost last, each with how
  // many of the controls it encloses are still to come.
  struct Frame {
    QVBoxLayout* layout;
    int left;
  };
  std::vector<Frame> frames;
  QHBoxLayout* imageRow = nullptr;
  const std::map<int, const Control*> beside = PicturesBesideRadios();
  // The widget and its kind are recorded together under the control's id, so ids have to be
  // distinct within a dialog. No text or state is set here; SyncWidget does that afterwards.
  const auto make = [&](const Control& c) {
    QWidget* w = MakeWidget(c);
    w->setObjectName(NameOf(c.id));
    widgets_[c.id] = w;
    kinds_[c.id] = c.kind;
    return w;
  };
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    const bool placed = widgets_.count(c.id) != 0;  // already beside its radio
    // A picture paired with a radio is made on the radio's turn, before its own. When its own turn
    // comes it must not be made or placed again, yet it still counts below as one of the controls
    // a group box encloses.
    QWidget* w = placed ? widgets_[c.id] : make(c);
    QVBoxLayout* place = frames.empty() ? body : frames.back().layout;
    if (placed) {
      // Stands where its radio does.
    } else if (auto it = beside.find(c.id); it != beside.end()) {
      auto* row = new QHBoxLayout;
      row->addWidget(make(*it->second));
      row->addWidget(w, 1);
      place->addLayout(row);
    } else if (i < leading) {
      heads->addWidget(w);
    } else if (IsPushButton(c) && frames.empty()) {
      buttons->addWidget(w);
    } else if (c.kind == ControlKind::kIcon && frames.empty()) {
      icons->addWidget(w);
    } else if (IsImage(c)) {
      if (!imageRow) {
        imageRow = new QHBoxLayout;
        place->addLayout(imageRow);
      }
      imageRow->addWidget(w);
    } else {
      place->addWidget(w);
    }
    // Any control other than an image or an icon ends the current strip, so images after it start
    // a new row instead of joining one further up.
    if (!IsImage(c) && c.kind != ControlKind::kIcon) imageRow = nullptr;
    // Every open box counts the control, nested ones included, so the numbers stay right at each
    // depth. This runs before a new box is pushed, so a box does not count itself but does count
    // toward the boxes around it.
    for (Frame& f : frames) --f.left;
    while (!frames.empty() && frames.back().left <= 0) {
      frames.pop_back();
      imageRow = nullptr;
    }
    if (c.kind == ControlKind::kGroupBox && c.enclosed > 0) {
      // An inner box ends with its outer one at the latest.
      const int left = frames.empty() ? c.enclosed : std::min(c.enclosed, frames.back().left);
      // Widgets put into this layout become children of the group box instead of the window, so
      // deleting the box deletes them too. Rebuild relies on that.
      frames.push_back({new QVBoxLayout(static_cast<QGroupBox*>(w)), left});
    }
  }
  if (heads) heads->addStretch(1);
  GroupRadios();

  // A label's mnemonic moves the focus to the control after it.
  for (size_t i = 0; i + 1 < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.kind != ControlKind::kStatic || !HasMnemonic(c.text)) continue;
    auto* label = static_cast<QLabel*>(widgets_[c.id]);
    // SyncWidget keeps the '&' in a label only if it finds a buddy, so this must be done before
    // the first sync.
    label->setBuddy(widgets_[controls[i + 1].id]);
  }
}

// Creates the widget for the control's kind and connects its signals; its state follows in
// SyncWidget. The handlers capture the id and not the Control, because an action runs later, when
// the model's controls may have changed.
QWidget* DialogWindow::MakeWidget(const Control& c) {
  const int id = c.id;
  const auto doubleClicks = [this, id](QAbstractButton* button) {
    new DoubleClickFilter(button,
                          [this, id] { onAction_([id](ui::Dialog& d) { d.DoubleClick(id); }); });
  };
  switch (c.kind) {
    case ControlKind::kStatic: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(this);
      // QPushButtons in a QDialog are auto-default unless told otherwise, and the focused one
      // would take over as default. Turning it off leaves the choice to SyncDefault.
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, id] { onAction_([id](ui::Dialog& d) { d.Press(id); }); });
      doubleClicks(button);
      return button;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(this);
      // clicked reports what the user does, while toggled would also fire on setChecked. Qt has
      // already flipped the box at this point; a later sync sets it to whatever the model decided.
      connect(box, &QCheckBox::clicked, this,
              [this, id] { onAction_([id](ui::Dialog& d) { d.Press(id); }); });
      doubleClicks(box);
      return box;
    }
    case ControlKind::kEdit: {
      if (ShowsLines(c)) {
        auto* edit = new QPlainTextEdit(this);
        edit->setMinimumSize(LongTextWidth(*edit), edit->fontMetrics().height() * 15);
        // This signal carries no text and also fires when the program sets the text. The text is
        // therefore read and copied at once, and the signal blocker in SyncWidget keeps synced
        // text from coming back as typing.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, id, edit] {
          std::string text = edit->toPlainText().toStdString();
          onAction_([id, text](ui::Dialog& d) { d.TypeText(id, text); });
        });
        return edit;
      }
      auto* edit = new QLineEdit(this);
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        onAction_([id, t = text.toStdString()](ui::Dialog& d) { d.TypeText(id, t); });
      });
      return edit;
    }
    case ControlKind::kList: {
      auto* list = new QListWidget(this);
      connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
        // Qt reports row -1 when no row is current, for instance after the list is emptied; that
        // is not a choice of the user's and is dropped.
        if (row >= 0) onAction_([id, row](ui::Dialog& d) { d.Select(id, row); });
      });
      connect(list, &QListWidget::itemDoubleClicked, this, [this, id, list](QListWidgetItem* item) {
        // The row is worked out now, because the item may no longer exist when the action runs.
        const int row = list->row(item);
        if (row >= 0) onAction_([id, row](ui::Dialog& d) { d.DoubleClick(id, row); });
      });
      return list;
    }
    case ControlKind::kCombo: {
      auto* combo = new QComboBox(this);
      // activated fires only for a choice by the user, even of the entry already shown, so setting
      // the index from the model does not trigger it.
      connect(combo, &QComboBox::activated, this,
              [this, id](int row) { onAction_([id, row](ui::Dialog& d) { d.Select(id, row); }); });
      return combo;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(this);
      const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
      // The picture is chosen once, here, since SyncWidget leaves icons alone. Ids that SystemIcon
      // does not know get the application's icon.
      const std::optional<QStyle::StandardPixmap> system = SystemIcon(c.iconId);
      label->setPixmap(system ? style()->standardIcon(*system, nullptr, this).pixmap(size)
                              : DrawApplicationIcon(size, devicePixelRatioF()));
      return label;
    }
    case ControlKind::kPicture:
      return new QLabel(this);
    case ControlKind::kRadio: {
      auto* radio = new QRadioButton(this);
      connect(radio, &QRadioButton::clicked, this,
              [this, id] { onAction_([id](ui::Dialog& d) { d.Press(id); }); });
      doubleClicks(radio);
      return radio;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(this);
    case ControlKind::kProgress:
      return new QProgressBar(this);
  }
  // Reached only for a kind outside the cases above; a plain widget keeps the result non-null for
  // Build.
  return new QWidget(this);
}

std::map<int, const Control*> DialogWindow::PicturesBesideRadios() const {
  // A run of bitmap buttons as long as the radio group before it holds one
  // picture for each of its choices, in their order.
  std::map<int, const Control*> beside;
  const auto& controls = dialog_.controls();
  std::vector<int> group;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.kind == ControlKind::kRadio) {
      group = dialog_.RadioGroup(c.id);
      // Jumps to the last radio of the group, with the loop's own step going past it. This needs
      // RadioGroup to return at least this radio, and the radios of a group to stand next to each
      // other.
      i += group.size() - 1;
      continue;
    }
    if (!IsBitmapButton(c) || group.empty()) continue;
    size_t run = 0;
    while (i + run < controls.size() && IsBitmapButton(controls[i + run])) ++run;
    // Radios 10, 11, 12 followed by bitmap buttons 20, 21, 22 give the pairs 10-20, 11-21 and
    // 12-22. With only two buttons nothing is paired and they are laid out as an ordinary strip.
    // The pointers lead into the model's controls, so the map is only good while those stay
    // unchanged.
    if (run == group.size()) {
      for (size_t k = 0; k < run; ++k) beside[group[k]] = &controls[i + k];
    }
    // The first run after a group uses it up, matched or not, so a later run cannot be paired with
    // the same radios.
    group.clear();
    i += run - 1;
  }
  return beside;
}

void DialogWindow::GroupRadios() {
  for (const Control& c : dialog_.controls()) {
    // The first radio met registers its whole group, so the others are skipped here. Without
    // button groups, Qt would treat all radios with the same parent as one exclusive set, even
    // where the model has several groups.
    if (c.kind != ControlKind::kRadio || radioGroups_.count(c.id)) continue;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int id : dialog_.RadioGroup(c.id)) {
      if (auto* radio = qobject_cast<QRadioButton*>(ControlWidget(id))) {
        group->addButton(radio, id);
        radioGroups_[id] = group;
      }
    }
  }
}

QButtonGroup* DialogWindow::RadioGroupOf(int id) const {
  auto it = radioGroups_.find(id);
  return it == radioGroups_.end() ? nullptr : it->second;
}

void DialogWindow::SyncAll() {
  for (const Control& c : dialog_.controls()) Sync(&c);
  Sync(nullptr);
}

void DialogWindow::Sync(const Control* control) {
  if (!control) {
    setWindowTitle(Q(dialog_.caption()));
    setWindowFlag(Qt::WindowStaysOnTopHint, dialog_.placement().topmost || dialog_.systemModal());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SyncDefault();
    return;
  }
  QWidget* w = ControlWidget(control->id);
  // The kind check comes first because SyncWidget casts by kind without checking.
  if (!w || !Fits(*control, *w)) {
    // Added, or replaced by another kind, after the window was built: the
    // layout follows the control order, so it is built again.
    Rebuild();
    return;
  }
  SyncWidget(*control, *w);
  if (control->kind == ControlKind::kButton) SyncDefault();
}

bool DialogWindow::Fits(const Control& c, const QWidget& w) const {
  auto it = kinds_.find(c.id);
  // A control added since Build has no entry and so does not fit. A button that gains or loses its
  // bitmap still fits, as both forms are a QPushButton.
  if (it == kinds_.end() || it->second != c.kind) return false;
  // An edit replaced by one of lines, or the other way, needs the other widget.
  return c.kind != ControlKind::kEdit ||
         ShowsLines(c) == (qobject_cast<const QPlainTextEdit*>(&w) != nullptr);
}

void DialogWindow::Rebuild() {
  const QObjectList kids = children();  // deleting a child changes the list
  for (QObject* child : kids) {
    // Only direct children are listed, so widgets inside a group box go with their box and are not
    // deleted twice. Deletion is immediate, so this must not run from within a signal of one of
    // these widgets.
    if (child->isWidgetType() || qobject_cast<QButtonGroup*>(child)) delete child;
  }
  // A widget accepts no second layout while it has one, so the old one must go before Build
  // installs the new.
  delete layout();
  widgets_.clear();
  kinds_.clear();
  radioGroups_.clear();
  Build();
  SyncAll();
  if (isVisible()) FitToContents();
}

void DialogWindow::SyncDefault() {
  for (const auto& [id, w] : widgets_) {
    if (auto* button = qobject_cast<QPushButton*>(w))
      button->setDefault(id == dialog_.defaultButton());
  }
}

void DialogWindow::SyncWidget(const Control& c, QWidget& w) {
  w.setVisible(c.visible);
  w.setEnabled(c.enabled);
  // First, so that what is measured below is measured in it.
  if (c.font) {
    const QFont font = FontFor(*c.font);
    // Comparing fonts alone would not do, because font() also returns an inherited one; the
    // attribute tells whether the widget has a font of its own.
    if (!w.testAttribute(Qt::WA_SetFont) || w.font() != font) w.setFont(font);
  } else if (w.testAttribute(Qt::WA_SetFont)) {
    w.setFont(QFont());  // back to the window's
  }
  // Setting text or a row below would otherwise emit the same signals as the user's input and send
  // the model's own state back to it as an action.
  QSignalBlocker quiet(&w);
  switch (c.kind) {
    case ControlKind::kStatic: {
      auto& label = static_cast<QLabel&>(w);
      label.setText(LabelText(c.text, label.buddy() != nullptr));
      // size() counts UTF-8 bytes, not characters, so text with accents reaches the limit sooner.
      // 40 bytes without a line break stay on one line; 41 wrap.
      const bool longText = c.text.size() > 40 || c.text.find('\n') != std::string::npos;
      label.setWordWrap(longText);
      if (longText) label.setMinimumWidth(LongTextWidth(label));
      break;
    }
    case ControlKind::kButton: {
      auto& button = static_cast<QPushButton&>(w);
      if (IsBitmapButton(c)) {
        QIcon icon;
        const auto add = [&](ui::ButtonBitmap which, QIcon::Mode mode) {
          // Id 0 means there is no picture for this state; QIcon then derives one from those it
          // was given.
          if (c.bitmaps[which].id) {
            icon.addPixmap(DrawBitmap(c.bitmaps[which], button.devicePixelRatioF()), mode);
          }
        };
        add(ui::kNormalBitmap, QIcon::Normal);
        add(ui::kSelectedBitmap, QIcon::Selected);
        add(ui::kFocusBitmap, QIcon::Active);
        add(ui::kDisabledBitmap, QIcon::Disabled);
        const ui::Bitmap& normal = c.bitmaps[ui::kNormalBitmap];
        button.setIcon(icon);
        button.setIconSize(QSize(normal.width, normal.height));
        // Drawn from its pictures alone; the caption names it for tools and tips.
        button.setText(QString());
        button.setToolTip(LabelText(c.text, false));
        button.setAccessibleName(LabelText(c.text, false));
        button.setFlat(true);
      } else {
        button.setText(Q(c.text));
      }
      break;
    }
    case ControlKind::kCheckBox: {
      auto& box = static_cast<QCheckBox&>(w);
      box.setText(Q(c.text));
      box.setChecked(c.checked);
      break;
    }
    case ControlKind::kRadio: {
      auto& radio = static_cast<QRadioButton&>(w);
      radio.setText(Q(c.text));
      if (radio.isChecked() != c.checked) {
        // An exclusive group keeps one checked; the model may have none.
        QButtonGroup* group = RadioGroupOf(c.id);
        // Qt ignores unchecking the checked button of an exclusive group, so exclusivity is lifted
        // for that one call. When the choice moves from A to B, A is cleared this way and B is
        // then set normally.
        if (group && !c.checked) group->setExclusive(false);
        radio.setChecked(c.checked);
        if (group) group->setExclusive(true);
      }
      break;
    }
    case ControlKind::kGroupBox:
      static_cast<QGroupBox&>(w).setTitle(Q(c.text));
      break;
    case ControlKind::kProgress: {
      auto& bar = static_cast<QProgressBar&>(w);
      // The range comes first because QProgressBar ignores a value outside its current range.
      // Going from 0-10 to 0-100 with position 50, the reverse order would lose the 50.
      bar.setRange(c.low, c.high);
      bar.setValue(c.position);
      break;
    }
    case ControlKind::kEdit: {
      if (auto* line = qobject_cast<QLineEdit*>(&w)) {
        line->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
        line->setReadOnly(c.readOnly);
        // Setting the text moves the cursor to the end and drops the selection, so it is done only
        // on a difference. Text the user has just typed comes back equal and leaves the cursor
        // where it was.
        if (line->text() != Q(c.text)) line->setText(Q(c.text));
      } else if (auto* area = qobject_cast<QPlainTextEdit*>(&w)) {
        area->setReadOnly(c.readOnly);
        if (area->toPlainText() != Q(c.text)) area->setPlainText(Q(c.text));
      }
      break;
    }
    case ControlKind::kList: {
      auto& list = static_cast<QListWidget&>(w);
      QStringList items;
      for (const std::string& item : c.items) items << Q(item);
      bool same = list.count() == items.size();
      // The counts are compared first, so item(i) exists for each index. Refilling only on a
      // difference keeps the scroll position when nothing but the selection changed.
      for (int i = 0; same && i < list.count(); ++i) same = list.item(i)->text() == items[i];
      if (!same) {
        list.clear();
        list.addItems(items);
      }
      list.setCurrentRow(c.selection);
      break;
    }
    case ControlKind::kCombo: {
      auto& combo = static_cast<QComboBox&>(w);
      QStringList items;
      for (const std::string& item : c.items) items << Q(item);
      bool same = combo.count() == items.size();
      for (int i = 0; same && i < combo.count(); ++i) same = combo.itemText(i) == items[i];
      if (!same) {
        combo.clear();
        combo.addItems(items);
      }
      // Must follow the refill, since a QComboBox that was empty makes its first new entry current
      // by itself.
      combo.setCurrentIndex(c.selection);
      break;
    }
    case ControlKind::kIcon:
      break;
    case ControlKind::kPicture: {
      auto& label = static_cast<QLabel&>(w);
      const ui::Picture& p = c.picture;
      const QPixmap frame = DrawPictureFrame(p, label.devicePixelRatioF());
      if (frame.isNull()) {
        label.clear();
      } else {
        label.setPixmap(frame);
      }
      // The size comes from the model and not from the pixmap, so the layout holds still between
      // frames and while there is nothing to show. Sizes below 1 are raised to 1.
      label.setFixedSize(std::max(p.frameWidth, 1), std::max(p.frameHeight, 1));
      break;
    }
  }
}

void DialogWindow::reject() {
  // QDialog would hide the window here. Not calling the base leaves it open until the model has
  // handled the Escape.
  onAction_([](ui::Dialog& d) { d.Escape(); });
}

void DialogWindow::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  // Other buttons are not reported to the model, only passed to the base. Qt hands a press that a
  // child widget ignores up to its parent, so such presses can arrive here as well.
  if (button == Qt::LeftButton || button == Qt::RightButton) {
    const ui::MouseButton which =
        button == Qt::LeftButton ? ui::MouseButton::kLeft : ui::MouseButton::kRight;
    onAction_([which](ui::Dialog& d) { d.MouseDown(which); });
  }
  QDialog::mousePressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The model decides whether the window goes, as with its Cancel.
  event->ignore();
  onAction_([](ui::Dialog& d) { platform::PostMessage(d.hwnd(), platform::WM_CLOSE); });
}

}  // namespace platform::ui_qt
