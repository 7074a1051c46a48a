/*
 * Lets the user edit a list of harmonics as text, with a check box for the frequencies left out.
 * The constructor fills both from the caller's values, and an event filter limits what can be
 * typed. OK and Cancel only set the dialog's result; after acceptance the caller reads the two
 * values back. The text is returned as it stands, so taking it apart is left to the caller.
 */
#include "scheduleeditor/frmSpectral.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "platform/qt/TextBox.h"
#include "schedule/Step.h"
#include "stepeditors/StepDialogWidgets.h"

namespace {
// Typed characters pass when they are digits or commas; pasted text is
// read entry by entry when the list is taken.
class HarmonicsFilter : public QObject {
 public:
  using QObject::QObject;
  // Returning true swallows the key, false lets the box have it. Typing 3,5 passes, while a space,
  // a letter or Return is dropped.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // Ctrl combinations go through, which keeps copy and paste working.
    if (k->modifiers() & Qt::ControlModifier) return false;
    const QString t = k->text();
    // Arrow keys carry no text, but Backspace and Delete may carry a control character, so they
    // are let through by key.
    if (t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete) return false;
    return !(t.size() == 1 && (t[0].isDigit() || t[0] == ','));
  }
};
}  // namespace

frmSpectral::frmSpectral(const std::string& harmonics, bool measureUnstimulated, QWidget* parent) : QDialog(parent) {
  setObjectName("frmSpectral");
  setWindowTitle("Harmonics to stimulate...");
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel("Enter the harmonics to stimulate (eg: 3 = 3 x Base Frequency)...", this);
  label->setWordWrap(true);
  grid->addWidget(label, 0, 0);
  txtHarmonics = new platform::TextBox(stepui::Q(harmonics), this);
  txtHarmonics->setObjectName("txtHarmonics");
  // The dialog is the filter's parent and deletes it.
  txtHarmonics->installEventFilter(new HarmonicsFilter(this));
  stepui::MarkInput(txtHarmonics);
  grid->addWidget(txtHarmonics, 1, 0, 2, 1);
  chkMeasUnstim = new QCheckBox("Measure non-stimulated frequencies?", this);
  chkMeasUnstim->setObjectName("chkMeasUnstim");
  chkMeasUnstim->setLayoutDirection(Qt::RightToLeft);
  chkMeasUnstim->setChecked(measureUnstimulated);
  grid->addWidget(chkMeasUnstim, 3, 0);
  auto button = [this, grid](const char* name, const char* caption, const char* icon, int row) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon::fromTheme(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(110);
    grid->addWidget(b, row, 1);
    return b;
  };
  connect(button("btnOK", "OK", "object-select-symbolic", 0), &QToolButton::clicked, this, &QDialog::accept);
  connect(button("btnCancel", "Cancel", "process-stop", 1), &QToolButton::clicked, this, &QDialog::reject);
  // Replaces the text only; the check box keeps its state and the dialog stays open.
  connect(button("btnDefault", "Default List", "edit-undo", 2), &QToolButton::clicked, this,
          [this] { txtHarmonics->setPlainText(kDefaultHarmonicText); });
}

std::string frmSpectral::Harmonics() const { return stepui::S(txtHarmonics->toPlainText()); }
bool frmSpectral::MeasureUnstimulated() const { return chkMeasUnstim->isChecked(); }
