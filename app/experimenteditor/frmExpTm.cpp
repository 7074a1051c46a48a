#include "experimenteditor/frmExpTm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Ui.h"
#include "shared/Options.h"
#include "shared/Temperature.h"

frmExpTm::frmExpTm(const expedit::SetPointForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName("frmExpTm");
  setWindowTitle("Temperature Control");
  chkUsingTemperatureControl = new QCheckBox("Use temperature control");
  chkUsingHumidityControl = new QCheckBox("Use humidity control");
  chkUseRampRate = new QCheckBox("Limit the ramp rate");
  chkUseReturnTemp = new QCheckBox("Return to this temperature at the end");
  lstSetPoints = new QListWidget;
  lstSetPointsHum = new QListWidget;
  txtRampRate = new QDoubleSpinBox;
  txtRampRate->setDecimals(3);
  txtRampRate->setRange(0.001, 10000);
  txtReturnTemp = new QDoubleSpinBox;
  txtReturnTemp->setDecimals(2);
  txtReturnTemp->setRange(-400, 1000);
  const QString unit = QString::fromStdString(GetTemperatureUnits(Options.TemperatureUnit));
  txtRampRate->setSuffix(" " + unit + "/min");
  txtReturnTemp->setSuffix(" " + unit);

  chkUsingTemperatureControl->setChecked(form.usingTemperatureControl);
  chkUsingHumidityControl->setChecked(form.usingHumidityControl);
  chkUseRampRate->setChecked(form.useRampRate);
  chkUseReturnTemp->setChecked(form.useReturnTemperature);
  txtRampRate->setValue(form.rampRate);
  txtReturnTemp->setValue(form.returnTemperature);
  ShowLists();

  auto* add = new QPushButton(QIcon::fromTheme("list-add"), "Add...");
  auto* remove = new QPushButton(QIcon::fromTheme("list-remove"), "Remove");
  connect(add, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const double t = QInputDialog::getDouble(this, windowTitle(), "Temperature :", 25, -1000, 10000, 2, &ok);
    if (!ok) return;
    double h = 0;
    if (chkUsingHumidityControl->isChecked()) {
      h = QInputDialog::getDouble(this, windowTitle(), "Humidity (%) :", 50, -1000, 1000, 1, &ok);
      if (!ok) return;
    }
    AddSetPoint(static_cast<float>(t), static_cast<float>(h));
  });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  // Both lists select the same set point.
  connect(lstSetPoints, &QListWidget::currentRowChanged, this, [this](int row) { lstSetPointsHum->setCurrentRow(row); });
  connect(lstSetPointsHum, &QListWidget::currentRowChanged, this, [this](int row) { lstSetPoints->setCurrentRow(row); });

  auto* lists = new QHBoxLayout;
  lists->addWidget(lstSetPoints);
  lists->addWidget(lstSetPointsHum);
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(add);
  listButtons->addWidget(remove);
  listButtons->addStretch();
  lists->addLayout(listButtons);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOK_Click(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chkUsingTemperatureControl);
  layout->addWidget(chkUsingHumidityControl);
  layout->addLayout(lists);
  auto* form2 = new QFormLayout;
  form2->addRow(chkUseRampRate, txtRampRate);
  form2->addRow(chkUseReturnTemp, txtReturnTemp);
  layout->addLayout(form2);
  layout->addWidget(buttons);
}

void frmExpTm::ShowLists() {
  lstSetPoints->clear();
  lstSetPointsHum->clear();
  for (size_t i = 0; i < form_.temperatures.size(); ++i) {
    lstSetPoints->addItem(QString::fromStdString(expedit::TemperatureText(form_.temperatures[i])));
    lstSetPointsHum->addItem(QString::fromStdString(expedit::HumidityText(form_.humidities[i])));
  }
}

bool frmExpTm::AddSetPoint(float temperature, float humidity) {
  form_.usingHumidityControl = chkUsingHumidityControl->isChecked();
  if (!form_.usingHumidityControl) humidity = 0;
  const std::string refused = expedit::CheckNewSetPoint(form_, temperature, humidity);
  if (!refused.empty()) {
    platform::ui().MsgBox(refused, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return false;
  }
  form_.temperatures.push_back(temperature);
  form_.humidities.push_back(humidity);
  ShowLists();
  return true;
}

void frmExpTm::RemoveSelected() {
  const int row = lstSetPoints->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= form_.temperatures.size()) return;
  form_.temperatures.erase(form_.temperatures.begin() + row);
  form_.humidities.erase(form_.humidities.begin() + row);
  ShowLists();
}

void frmExpTm::btnOK_Click() {
  form_.usingTemperatureControl = chkUsingTemperatureControl->isChecked();
  form_.usingHumidityControl = chkUsingHumidityControl->isChecked();
  form_.useRampRate = chkUseRampRate->isChecked();
  form_.rampRate = static_cast<float>(txtRampRate->value());
  form_.useReturnTemperature = chkUseReturnTemp->isChecked();
  form_.returnTemperature = static_cast<float>(txtReturnTemp->value());
  const std::string refused = expedit::CheckSetPointForm(form_);
  if (!refused.empty()) {
    platform::ui().MsgBox(refused, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  okPressed_ = true;
  accept();
}
