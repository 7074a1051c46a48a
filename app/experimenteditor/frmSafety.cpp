/*
 * Shows one row per safety limit and lets the dialog close with OK only when the shared check
 * accepts the entries. The widgets hold the user's current input, and Form() collects it from them
 * on each call. OK copies that input into `form_`, has it checked, paints the rows marked as
 * faulty and then either stays open or accepts.
 */
#include "experimenteditor/frmSafety.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/CurrentUi.h"
#include "shared/Temperature.h"

namespace {

// Indexed by row number, so the order must match the rows of `SafetyForm`: voltage, current,
// temperature, each with its upper limit first.
const char* const kCaptions[expedit::kSafetyRows] = {
    "If the voltage rises above...",     "If the voltage falls below...",
    "If the current rises above...",     "If the current falls below...",
    "If the temperature rises above...", "If the temperature falls below...",
};

}  // namespace

frmSafety::frmSafety(const expedit::SafetyForm& form, std::function<expedit::UserUnits()> units, QWidget* parent)
    : QDialog(parent), form_(form), units_(std::move(units)) {
  setProperty("HelpContextID", 33);
  setObjectName("frmSafety");
  setWindowTitle("Experiment Safety Limits");
  auto* grid = new QGridLayout;
  const QString tempUnit = QString::fromStdString(GetTemperatureUnits(units_().temperatureUnit));
  for (int r = 0; r < expedit::kSafetyRows; ++r) {
    const size_t i = static_cast<size_t>(r);
    chk[i] = new QCheckBox(kCaptions[r]);
    txt[i] = new QLineEdit(QString::fromStdString(form.text[i]));
    txt[i]->setAlignment(Qt::AlignCenter);
    txt[i]->setStyleSheet("color: navy");
    // Rows before `kIHi` are in volts, those from there up to `kTHi` in amperes, and the rest in
    // the user's temperature unit.
    unit[i] = new QLabel(r < expedit::kIHi ? "V" : r < expedit::kTHi ? "A" : tempUnit);
    grid->addWidget(chk[i], r, 0);
    grid->addWidget(txt[i], r, 1);
    grid->addWidget(unit[i], r, 2);
    connect(chk[i], &QCheckBox::stateChanged, this, [this, i](int state) {
      txt[i]->setEnabled(state == Qt::Checked);
      unit[i]->setEnabled(state == Qt::Checked);
    });
    chk[i]->setChecked(form.on[i]);
    // Set directly as well, since a new check box is already unticked: setChecked(false) changes
    // nothing, emits no signal, and would leave the box and unit of a switched-off limit enabled.
    txt[i]->setEnabled(form.on[i]);
    unit[i]->setEnabled(form.on[i]);
  }
  auto* note = new QLabel(
      "Important : When setting safety limit values it is strongly recommended that you allow a safety margin of "
      "10% (30% when using a booster) between these values and any dangerous levels.");
  note->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOK_Click(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    okPressed_ = false;
    reject();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(note);
  layout->addWidget(buttons);
}

// Starts from a copy of `form_`, so fields without a widget, such as the yellow marks, survive.
// The result follows the widgets even before OK or after Cancel; OkPressed() tells whether the
// user confirmed it.
expedit::SafetyForm frmSafety::Form() const {
  expedit::SafetyForm f = form_;
  for (size_t i = 0; i < expedit::kSafetyRows; ++i) {
    f.on[i] = chk[i]->isChecked();
    f.text[i] = txt[i]->text().toStdString();
  }
  return f;
}

// Adds yellow and does not take it away, so a row once marked keeps its colour while the dialog is
// open.
void frmSafety::ShowYellow() {
  for (size_t i = 0; i < expedit::kSafetyRows; ++i)
    if (form_.yellow[i]) txt[i]->setStyleSheet("color: navy; background: yellow");
}

void frmSafety::btnOK_Click() {
  const auto yellow = form_.yellow;
  form_ = Form();
  form_.yellow = yellow;
  // The check works on `form_`, which is why the widgets are read into it first. The marks are
  // painted before the result is looked at, so a refused entry is visible when the dialog stays
  // open.
  const bool ok = expedit::ValidSafetyEntries(platform::ui(), form_, units_());
  ShowYellow();
  if (!ok) return;
  okPressed_ = true;
  accept();
}
