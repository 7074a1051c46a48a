/*
 * Builds the Qt widgets the step dialogs share and keeps them in step with a form held elsewhere.
 * User edits go straight from widget signals into the form's rows and flags, while the Show
 * helpers and the Push methods carry values back with the widgets' signals blocked, so showing a
 * value is not taken for an edit. The two pages keep a reference or pointers into the form, not
 * copies, so the form must outlive them, and their controls show its values only after a first
 * Push. A button press runs the handler the caller passed in, and the dialog closes only when that
 * handler agrees.
 */
#include "stepeditors/StepDialogWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "schedule/ExitStep.h"

namespace stepui {

// The std::string side is UTF-8 in both directions, so text other than ASCII survives the round
// trip between form and control.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

void MarkInput(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, QColor(0, 0, 128));
  p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  w->setPalette(p);
}

QComboBox* List(const std::vector<std::string>& items, QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const auto& i : items) box->addItem(Q(i));
  // Qt selects the first item added to an empty box, so the choice is cleared here to leave the
  // list at "nothing chosen" until a value is shown.
  box->setCurrentIndex(-1);
  MarkInput(box);
  return box;
}

QComboBox* List(std::initializer_list<const char*> items, QWidget* parent, const char* name) {
  return List(std::vector<std::string>(items.begin(), items.end()), parent, name);
}

QLineEdit* Box(QWidget* parent, const char* name, bool centred) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  if (centred) box->setAlignment(Qt::AlignCenter);
  MarkInput(box);
  return box;
}

void ShowList(QComboBox* box, const std::vector<std::string>& items, int position) {
  QSignalBlocker block(box);
  // The items are compared first and rebuilt only when the count or a text differs, so repeated
  // calls with an unchanged list only move the position.
  bool same = box->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < box->count(); ++i) same = S(box->itemText(i)) == items[static_cast<size_t>(i)];
  if (!same) {
    box->clear();
    for (const auto& i : items) box->addItem(Q(i));
  }
  // Set after any rebuild, because clearing and adding items changes the current index by itself.
  box->setCurrentIndex(position);
}

void ShowList(QComboBox* box, int position) {
  QSignalBlocker block(box);
  box->setCurrentIndex(position);
}

void ShowText(QLineEdit* box, const std::string& text) {
  // Setting the text moves the cursor to the end, so a box that already shows it is left alone;
  // this keeps the user's place while typing.
  if (S(box->text()) == text) return;
  QSignalBlocker block(box);
  box->setText(Q(text));
}

void ShowYellow(QWidget* w, const std::set<std::string>& yellow) {
  // The match is by object name, so a name given when the control is built must equal the one the
  // form's check puts in the set.
  const bool mark = yellow.count(S(w->objectName())) > 0;
  w->setStyleSheet(mark ? "background-color: rgb(255, 255, 0);" : "");
}

// ---- Termination rows ----------------------------------------------------------------

ExitRowsPage::ExitRowsPage(stepforms::ExitRows& rows, const std::vector<std::string>& quantities, QWidget* parent)
    : QWidget(parent), rows_(rows) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Jump to next step if...", this), 0, 0, 1, 4);
  int line = 1;
  for (int i = 0; i < StepClass::kExitRows; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (i > 0) {
      // Every fourth row starts a new group: rows 4, 8 and 12 get a bold OR above them, the others
      // AND.
      auto* joint = new QLabel(i % 4 == 0 ? "OR" : "AND", this);
      if (i % 4 == 0) joint->setStyleSheet("font-weight: bold;");
      grid->addWidget(joint, line++, 1);
    }
    // The index becomes part of the object names, so row 3 gives "chkEnabled(3)" and
    // "txtThreshold(3)".
    std::string n(1, '(');
    n.append(std::to_string(i)).append(1, ')');
    chk_[k] = new QCheckBox(this);
    chk_[k]->setObjectName(Q("chkEnabled" + n));
    qty_[k] = List(quantities, this, ("cboQuantity" + n).c_str());
    cond_[k] = List({kExitConditionTexts[0], kExitConditionTexts[1]}, this, ("cboCondition" + n).c_str());
    thr_[k] = Box(this, ("txtThreshold" + n).c_str());
    grid->addWidget(chk_[k], line, 0);
    grid->addWidget(qty_[k], line, 1);
    grid->addWidget(cond_[k], line, 2);
    grid->addWidget(thr_[k], line, 3);
    ++line;
    // Ticking changes which boxes of the row are enabled, so the page is shown again from the
    // rows. The empty set also takes the yellow off all rows.
    connect(chk_[k], &QCheckBox::toggled, this, [this, k](bool on) {
      stepforms::SetRowEnabled(rows_[k], on);
      Push({});
    });
    // The activated and textEdited signals come only from the user, not from values set by code,
    // so these handlers need no guard of their own.
    connect(qty_[k], qOverload<int>(&QComboBox::activated), this, [this, k](int v) { rows_[k].Quantity = v; });
    connect(cond_[k], qOverload<int>(&QComboBox::activated), this, [this, k](int v) { rows_[k].Condition = v; });
    connect(thr_[k], &QLineEdit::textEdited, this, [this, k](const QString& t) { rows_[k].Threshold = S(t); });
  }
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 2);
  grid->setColumnStretch(3, 1);
  grid->setVerticalSpacing(2);
}

void ExitRowsPage::Push(const std::set<std::string>& yellow) {
  for (size_t k = 0; k < rows_.size(); ++k) {
    const ExitRowInput& r = rows_[k];
    {
      // Without the block, setChecked would raise toggled, whose handler calls Push again from
      // inside this loop.
      QSignalBlocker block(chk_[k]);
      chk_[k]->setChecked(r.Enabled == 1);
    }
    ShowList(qty_[k], r.Quantity);
    ShowList(cond_[k], r.Condition);
    ShowText(thr_[k], r.Threshold);
    const bool on = r.Enabled == 1;
    qty_[k]->setEnabled(on);
    cond_[k]->setEnabled(on);
    // The threshold box follows its own flag in the row, not the tick as the other two boxes do.
    thr_[k]->setEnabled(r.ThresholdEnabled);
    ShowYellow(qty_[k], yellow);
    ShowYellow(cond_[k], yellow);
    ShowYellow(thr_[k], yellow);
  }
}

QWidget* Scrolled(QWidget* page) {
  // The area takes the page's present parent before setWidget moves the page inside it; from then
  // on the area owns the page.
  auto* area = new QScrollArea(page->parentWidget());
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

std::pair<QRadioButton*, QRadioButton*> RecordingOptions(QWidget* page) {
  // The group is a child of the page and goes with it. Neither button is checked or connected
  // here; that is left to the caller.
  auto* group = new QButtonGroup(page);
  auto* normal = new QRadioButton("Normal mode", page);
  normal->setObjectName("optNormal");
  auto* onChange = new QRadioButton("Measure on change", page);
  onChange->setObjectName("optOnchange");
  for (QRadioButton* b : {normal, onChange}) {
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    group->addButton(b);
  }
  return {normal, onChange};
}

// ---- Control outputs ------------------------------------------------------------------

OutputsPage::OutputsPage(std::array<bool*, 3> outputs, QWidget* parent, bool hint)
    : QWidget(parent), outputs_(outputs) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Control outputs...", this), 0, 0, 1, 3);
  static constexpr const char* kNames[3] = {"A", "B", "C"};
  for (size_t k = 0; k < 3; ++k) {
    // All six radio buttons share one parent, so without a group for each pair Qt would allow a
    // single choice among the six.
    auto* group = new QButtonGroup(this);
    on_[k] = new QRadioButton("On", this);
    off_[k] = new QRadioButton("Off", this);
    on_[k]->setObjectName(Q(std::string("opt") + kNames[k] + "on"));
    off_[k]->setObjectName(Q(std::string("opt") + kNames[k] + "off"));
    group->addButton(on_[k]);
    group->addButton(off_[k]);
    grid->addWidget(new QLabel(Q(std::string("Output ") + kNames[k]), this), static_cast<int>(k) + 1, 0);
    grid->addWidget(on_[k], static_cast<int>(k) + 1, 1);
    grid->addWidget(off_[k], static_cast<int>(k) + 1, 2);
    // Only On is connected: choosing Off unchecks it, and that toggle writes false.
    connect(on_[k], &QRadioButton::toggled, this, [this, k](bool on) { *outputs_[k] = on; });
  }
  if (hint) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme("dialog-warning").pixmap(24, 24));
    auto* note = new QLabel("Important : Control ouput 'C' is reserved if running with a Power Booster on this channel.", this);
    note->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(note, 1);
    grid->addLayout(row, 4, 0, 1, 3);
  }
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(3, 1);
}

void OutputsPage::Push() {
  for (size_t k = 0; k < 3; ++k) {
    // Checking one button unchecks its partner, which would signal too, so both are blocked.
    QSignalBlocker a(on_[k]), b(off_[k]);
    (*outputs_[k] ? on_[k] : off_[k])->setChecked(true);
  }
}

// ---- Buttons and faults -----------------------------------------------------------------

QWidget* ButtonColumn(QDialog* dlg, std::function<bool(int)> ok, std::function<void()> cancel) {
  auto* column = new QWidget(dlg);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  struct Spec {
    const char* name;
    const char* caption;
    const char* icon;
  };
  static constexpr Spec kButtons[4] = {{"btnOK", "OK", "object-select-symbolic"},
                                       {"btnCancel", "Cancel", "process-stop"},
                                       {"btnPrevious", "Previous Step", "go-previous"},
                                       {"btnNext", "Next Step", "go-next"}};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QToolButton(column);
    b->setObjectName(kButtons[i].name);
    b->setText(kButtons[i].caption);
    // OK and Cancel try the "dialog-" theme name first and fall back to the name in the table; the
    // other two use the table's name for both.
    b->setIcon(QIcon::fromTheme(i == 0 ? "dialog-ok" : i == 1 ? "dialog-cancel" : kButtons[i].icon,
                                QIcon::fromTheme(kButtons[i].icon)));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(108, 64);
    v->addWidget(b);
    if (i == 1) {
      // The form's cancel handling runs before the dialog closes.
      QObject::connect(b, &QToolButton::clicked, dlg, [dlg, cancel] {
        cancel();
        dlg->reject();
      });
    } else {
      // The buttons stand in the order Previous, Next, but the codes are 1 for Next and 2 for
      // Previous, so index 2 maps to 2 and index 3 to 1.
      const int kind = i == 0 ? 0 : i == 3 ? 1 : 2;
      QObject::connect(b, &QToolButton::clicked, dlg, [dlg, ok, kind] {
        // A refusal leaves the dialog open. Next and Previous also close it with accept, so the
        // dialog's result does not tell the three apart.
        if (ok(kind)) dlg->accept();
      });
    }
  }
  v->addStretch(1);
  return column;
}

// Shapes are given as fractions of the picture's side, with y growing downwards, so one shape
// serves all four sizes. An unknown kind gives an empty icon.
QIcon StepPicture(const std::string& kind) {
  // Waveforms are drawn: no icon theme has them.
  auto draw = [](const std::function<void(QPainterPath&, double)>& shape, QColor colour) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
      QPixmap pm(size, size);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      const double s = size;
      p.setPen(QPen(QColor(119, 118, 123), std::max(1.0, s / 24)));
      p.drawLine(QPointF(s * 0.1, s * 0.85), QPointF(s * 0.9, s * 0.85));
      QPainterPath path;
      shape(path, s);
      // The line grows with the size but keeps a minimum: 4 pixels at 48, and 1.5 at 16, where a
      // twelfth would be only 1.33.
      p.setPen(QPen(colour, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(path);
      icon.addPixmap(pm);
    }
    return icon;
  };
  const QColor blue(28, 113, 216), red(224, 27, 36), green(38, 162, 105), orange(230, 97, 0);
  if (kind == "constant")
    return draw([](QPainterPath& p, double s) { p.moveTo(s * 0.1, s * 0.35); p.lineTo(s * 0.9, s * 0.35); }, blue);
  if (kind == "ramp")
    return draw([](QPainterPath& p, double s) { p.moveTo(s * 0.1, s * 0.75); p.lineTo(s * 0.9, s * 0.2); }, blue);
  if (kind == "square")
    return draw(
        [](QPainterPath& p, double s) {
          p.moveTo(s * 0.1, s * 0.7);
          for (double x : {0.3, 0.5, 0.7}) {
            p.lineTo(s * x, p.currentPosition().y());
            // Flips the level by looking at the current height: from 0.7 up to 0.25 at x 0.3, down
            // at 0.5, up again at 0.7, where it stays to the end.
            p.lineTo(s * x, p.currentPosition().y() > s * 0.5 ? s * 0.25 : s * 0.7);
          }
          p.lineTo(s * 0.9, p.currentPosition().y());
        },
        blue);
  if (kind == "triang")
    return draw(
        [](QPainterPath& p, double s) {
          p.moveTo(s * 0.1, s * 0.7);
          p.lineTo(s * 0.3, s * 0.25);
          p.lineTo(s * 0.5, s * 0.7);
          p.lineTo(s * 0.7, s * 0.25);
          p.lineTo(s * 0.9, s * 0.7);
        },
        blue);
  if (kind == "rest")
    return draw([](QPainterPath& p, double s) { p.moveTo(s * 0.1, s * 0.6); p.lineTo(s * 0.9, s * 0.6); }, green);
  if (kind == "imped")
    return draw([](QPainterPath& p, double s) { p.moveTo(s * 0.15, s * 0.75); p.arcTo(s * 0.15, s * 0.35, s * 0.7, s * 0.8, 180, -180); },
                red);
  if (kind == "loopstart" || kind == "loopend" || kind == "complex") {
    const char* theme = kind == "loopstart" ? "media-playlist-repeat" : kind == "loopend" ? "go-jump" : "applications-other";
    QIcon icon = QIcon::fromTheme(theme);
    // These kinds prefer the theme's icon; the orange ring is drawn only when the theme has none.
    if (!icon.isNull()) return icon;
    return draw([](QPainterPath& p, double s) { p.addEllipse(s * 0.25, s * 0.2, s * 0.5, s * 0.5); }, orange);
  }
  return {};
}

void ReportFault(platform::Ui& ui, const stepforms::CheckFault& fault) {
  using platform::MsgIcon;
  ui.Beep();
  // noIcon wins over exclamation, and a fault with neither flag gets the information icon.
  const MsgIcon icon = fault.noIcon ? MsgIcon::None : fault.exclamation ? MsgIcon::Exclamation : MsgIcon::Information;
  ui.MsgBox(fault.message, platform::MsgButtons::OK, icon);
}

}  // namespace stepui
