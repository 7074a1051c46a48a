/*
 * Runs the dialog in which the user edits a temperature and humidity sweep, holding the work in
 * `form_` and redrawing the two lists from it after each change. Set points go into `form_` as
 * they are added, removed or moved, while the check boxes, ramp rate and return temperature are
 * copied there when OK succeeds. Cancel does not undo the list edits, so a caller has to look at
 * OkPressed() before it uses Form(). The rules for what counts as a valid point or number lie in
 * the `expedit` functions; the code here passes them texts and shows their refusals.
 */
#include "experimenteditor/frmExpTm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <tuple>

#include "experimenteditor/ExpSafety.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Temperature.h"

// The order of the calls matters. ShowForm needs the controls to exist, and it runs before
// ConnectControls so that setting the check boxes does not fire their handlers. ShowEnabled comes
// last because LayOut gives the controls their parent, and making a widget visible without one
// would open it as a window of its own.
frmExpTm::frmExpTm(const expedit::SetPointForm& form, std::function<expedit::UserUnits()> units, QWidget* parent)
    : QDialog(parent), form_(form), units_(std::move(units)) {
  setProperty("HelpContextID", 34);
  setObjectName("frmExpTm");
  setWindowTitle("Temperature Control");
  MakeControls();
  ShowForm(form);
  ConnectControls();
  LayOut();
  ShowEnabled();
}

// The controls are made without a parent; LayOut hands them to the dialog, which then owns and
// deletes them. The unit texts are fetched once here, so the labels keep the temperature unit that
// was in force when the dialog was built.
void frmExpTm::MakeControls() {
  chkUsingTemperatureControl = new QCheckBox("Would you like to control temperature for this experiment?");
  chkUsingHumidityControl = new QCheckBox("Would you like to control humidity for this experiment?");
  lblRepeat = new QLabel("This experiment will be repeated at the following temperatures/humidities...");
  chkUseRampRate = new QCheckBox("Do not change temperature faster than...");
  chkUseReturnTemp = new QCheckBox("After the tests have completed, return to...");
  lstSetPoints = new QListWidget;
  lstSetPointsHum = new QListWidget;
  txtRampRate = new QLineEdit;
  txtReturnTemp = new QLineEdit;
  const QString unit = QString::fromStdString(GetTemperatureUnits(units_().temperatureUnit));
  lblRampRateUnit = new QLabel(unit + " / minute");
  lblReturnTempUnit = new QLabel(unit);
  btnAddTemp = new QPushButton(QIcon::fromTheme("list-add"), "Add >>");
  btnRemoveTemp = new QPushButton(QIcon::fromTheme("list-remove"), "<< Remove");
  btnUp = new QPushButton(QIcon::fromTheme("go-up"), "");
  btnUp->setToolTip("Move the selected set point up");
  btnDown = new QPushButton(QIcon::fromTheme("go-down"), "");
  btnDown->setToolTip("Move the selected set point down");
  txtSetPoint = new QLineEdit;
  txtSetPointHum = new QLineEdit;
  for (QLineEdit* box : {txtSetPoint, txtSetPointHum, txtRampRate, txtReturnTemp}) {
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet("color: navy");
    // The integer division gives a width of 85 pixels for each of the four boxes.
    box->setFixedWidth(1275 / 15);
  }
  lblHumUnit = new QLabel("%");
}

// The check boxes and numbers come from `form`, the lists from `form_`; the constructor has just
// copied one to the other, so both show the same data. The decimal character is read from the
// user's units, so the texts suit the check that OK makes later. No set point is selected at
// first.
void frmExpTm::ShowForm(const expedit::SetPointForm& form) {
  chkUsingTemperatureControl->setChecked(form.usingTemperatureControl);
  chkUsingHumidityControl->setChecked(form.usingHumidityControl);
  chkUseRampRate->setChecked(form.useRampRate);
  chkUseReturnTemp->setChecked(form.useReturnTemperature);
  const char decimal = units_().decimal;
  txtRampRate->setText(QString::fromStdString(expedit::NumberText(form.rampRate, decimal)));
  txtReturnTemp->setText(QString::fromStdString(expedit::NumberText(form.returnTemperature, decimal)));
  ShowLists();
}

void frmExpTm::ConnectControls() {
  connect(btnAddTemp, &QPushButton::clicked, this, [this] { btnAddTemp_Click(); });
  connect(btnRemoveTemp, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(btnDown, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
  for (QCheckBox* box : {chkUsingTemperatureControl, chkUsingHumidityControl, chkUseRampRate, chkUseReturnTemp})
    connect(box, &QCheckBox::toggled, this, [this] { ShowEnabled(); });
  // Both lists select the same set point.
  connect(lstSetPoints, &QListWidget::currentRowChanged, this, [this](int row) { lstSetPointsHum->setCurrentRow(row); });
  // The two connections call each other, but the exchange ends by itself: setting a row that is
  // already current emits no further signal. Selecting row 2 in one list sets row 2 in the other,
  // whose answer changes nothing.
  connect(lstSetPointsHum, &QListWidget::currentRowChanged, this, [this](int row) { lstSetPoints->setCurrentRow(row); });
}

// The entry boxes, Add and Remove, the two lists and the move buttons in
// a row under the two questions; ramp and return under them.
void frmExpTm::LayOut() {
  auto* lists = new QHBoxLayout;
  lists->addWidget(lstSetPoints);
  lists->addWidget(lstSetPointsHum);
  auto* entry = new QGridLayout;
  entry->addWidget(txtSetPoint, 0, 0);
  // A widget can sit in one layout only and `lblReturnTempUnit` is needed beside the return box,
  // so its text is copied into a new label. ShowEnabled does not know this label and leaves it
  // enabled.
  entry->addWidget(new QLabel(lblReturnTempUnit->text()), 0, 1);
  entry->addWidget(txtSetPointHum, 1, 0);
  entry->addWidget(lblHumUnit, 1, 1);
  entry->setRowStretch(2, 1);
  // The entry boxes are inserted at position 0 and the Add and Remove column at 1, in front of the
  // lists already there. From left to right the row becomes entry, Add/Remove, temperatures,
  // humidities, move buttons.
  lists->insertLayout(0, entry);
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(btnAddTemp);
  listButtons->addWidget(btnRemoveTemp);
  listButtons->addStretch();
  lists->insertLayout(1, listButtons);
  auto* moveButtons = new QVBoxLayout;
  moveButtons->addWidget(btnUp);
  moveButtons->addWidget(btnDown);
  moveButtons->addStretch();
  lists->addLayout(moveButtons);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOK_Click(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Passing `this` installs the layout on the dialog, and the nested layouts added below bring
  // their widgets in as its children.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chkUsingTemperatureControl);
  layout->addWidget(chkUsingHumidityControl);
  layout->addWidget(lblRepeat);
  layout->addLayout(lists);
  auto* limits = new QGridLayout;
  limits->addWidget(chkUseRampRate, 0, 0);
  limits->addWidget(txtRampRate, 0, 1);
  limits->addWidget(lblRampRateUnit, 0, 2);
  limits->addWidget(chkUseReturnTemp, 1, 0);
  limits->addWidget(txtReturnTemp, 1, 1);
  limits->addWidget(lblReturnTempUnit, 1, 2);
  limits->setColumnStretch(3, 1);
  layout->addLayout(limits);
  layout->addWidget(buttons);
}

// Runs once at construction and again whenever one of the four check boxes toggles.
// `chkUsingTemperatureControl` is missing from the lists on purpose: were it disabled along with
// the rest, the user could not switch control on again.
void frmExpTm::ShowEnabled() {
  // Set points, ramp and return are the sweep's: without temperature
  // control they are shown but not editable. Humidities are shown only
  // under humidity control.
  const bool sweep = chkUsingTemperatureControl->isChecked();
  const bool humidity = chkUsingHumidityControl->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{chkUsingHumidityControl, lblRepeat, txtSetPoint, txtSetPointHum,
                                                    lblHumUnit, btnAddTemp, btnRemoveTemp,
                                                    lstSetPoints, lstSetPointsHum, btnUp, btnDown, chkUseRampRate,
                                                    chkUseReturnTemp})
    w->setEnabled(sweep);
  // A value box needs both its own check box and temperature control. With the ramp box ticked but
  // control off, the tick stays and the ramp text is grey.
  for (QWidget* w : std::initializer_list<QWidget*>{txtRampRate, lblRampRateUnit})
    w->setEnabled(sweep && chkUseRampRate->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{txtReturnTemp, lblReturnTempUnit})
    w->setEnabled(sweep && chkUseReturnTemp->isChecked());
  // Visibility is separate from enabling: with humidity ticked and temperature control off, the
  // humidity list shows but is grey. While hidden it still holds its rows, so the selection shared
  // with the temperature list keeps working.
  for (QWidget* w : std::initializer_list<QWidget*>{lstSetPointsHum, txtSetPointHum, lblHumUnit}) w->setVisible(humidity);
}

// Rebuilds both lists from `form_`, so callers must read the current row before calling.
// Humidities are indexed by the temperature count, which requires both vectors to have the same
// length. Setting the row in the temperature list moves the humidity list through the connection;
// -1 leaves nothing selected.
void frmExpTm::ShowLists(int selected) {
  lstSetPoints->clear();
  lstSetPointsHum->clear();
  for (size_t i = 0; i < form_.temperatures.size(); ++i) {
    lstSetPoints->addItem(QString::fromStdString(expedit::TemperatureText(form_.temperatures[i], units_())));
    lstSetPointsHum->addItem(QString::fromStdString(expedit::HumidityText(form_.humidities[i], units_())));
  }
  lstSetPoints->setCurrentRow(selected);
}

// Takes numbers, where btnAddTemp_Click takes texts. The humidity choice is copied from the check
// box first because the check reads it from `form_`, and it stays copied even when the point is
// refused. Without humidity control the humidity is stored as 0: adding 25 and 60 keeps 25 and 0,
// so the two vectors still grow together.
bool frmExpTm::AddSetPoint(float temperature, float humidity) {
  form_.usingHumidityControl = chkUsingHumidityControl->isChecked();
  if (!form_.usingHumidityControl) humidity = 0;
  const std::string refused = expedit::CheckNewSetPoint(form_, temperature, humidity, units_());
  if (!refused.empty()) {
    platform::ui().MsgBox(refused, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  }
  // The selection stays where it was.
  const int selected = lstSetPoints->currentRow();
  form_.temperatures.push_back(temperature);
  form_.humidities.push_back(humidity);
  ShowLists(selected);
  return true;
}

void frmExpTm::btnAddTemp_Click() {
  form_.usingHumidityControl = chkUsingHumidityControl->isChecked();
  // The entry boxes keep their texts and the selection stays where it was.
  const int selected = lstSetPoints->currentRow();
  bool information = false;
  // The texts are parsed, checked and added to `form_` in this one call, so nothing is pushed
  // here. An empty answer means success; otherwise `information` picks the milder icon for the
  // message.
  const std::string refused = expedit::AddSetPointTexts(form_, txtSetPoint->text().toStdString(),
                                                        txtSetPointHum->text().toStdString(), information,
                                                        units_());
  if (!refused.empty()) {
    platform::ui().MsgBox(refused, platform::MsgButtons::OK,
                          information ? platform::MsgIcon::Information : platform::MsgIcon::Exclamation);
    return;
  }
  ShowLists(selected);
}

void frmExpTm::RemoveSelected() {
  const int row = lstSetPoints->currentRow();
  // Without a selection the row is -1, which must not reach the removal as an index.
  if (row < 0) return;
  ShowLists(expedit::RemoveSetPoint(form_, row));
}

void frmExpTm::MoveSelected(int step) {
  const int row = lstSetPoints->currentRow();
  // The answer is the row where the point now stands. If it equals the old row nothing has moved,
  // and the lists are left alone.
  const int to = expedit::MoveSetPoint(form_, row, step);
  if (to != row) ShowLists(to);
}

// Both texts are checked whatever the check boxes say, and all messages are shown one after
// another before the dialog decides whether to stay open.
void frmExpTm::btnOK_Click() {
  const expedit::SweepTextCheck check =
      expedit::CheckSweepTexts(txtRampRate->text().toStdString(), txtReturnTemp->text().toStdString(),
                               units_());
  // A faulty box stays yellow until the dialog closes, and can be edited
  // even when its check box or temperature control is off, since OK needs
  // it either way.
  for (auto [faulty, box, unit] : {std::tuple{check.rampRateFaulty, txtRampRate, lblRampRateUnit},
                                   std::tuple{check.returnTemperatureFaulty, txtReturnTemp, lblReturnTempUnit}}) {
    if (!faulty) continue;
    box->setStyleSheet("color: navy; background: yellow");
    box->setEnabled(true);
    unit->setEnabled(true);
  }
  for (const std::string& message : check.messages) {
    platform::ui().Beep();
    platform::ui().MsgBox(message, platform::MsgButtons::OK, platform::MsgIcon::Information);
  }
  // The messages decide, not the faulty flags: one message is enough to keep the dialog open.
  if (!check.messages.empty()) return;
  // Reached only with valid numbers, so a refused OK leaves the ramp rate and return temperature
  // in `form_` as they were. The set points are already there.
  form_.usingTemperatureControl = chkUsingTemperatureControl->isChecked();
  form_.usingHumidityControl = chkUsingHumidityControl->isChecked();
  form_.useRampRate = chkUseRampRate->isChecked();
  form_.rampRate = check.rampRate;
  form_.useReturnTemperature = chkUseReturnTemp->isChecked();
  form_.returnTemperature = check.returnTemperature;
  okPressed_ = true;
  accept();
}
