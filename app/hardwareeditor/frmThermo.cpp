/*
 * Builds one list per auxiliary temperature input and writes the chosen codes into a private copy
 * of the unit. The constructor copies the unit and selects its stored codes, and btnOK_Click puts
 * the selections back into that copy. The unit passed in is never written here; the caller takes
 * the result over after OK.
 */
#include "frmThermo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "NewHardware.h"
#include "TreePictures.h"
#include "hardware/Unit.h"

namespace hwedit {

frmThermo::frmThermo(UnitClass& unit, QWidget* parent) : QDialog(parent), unit_(std::make_unique<UnitClass>()) {
  setProperty("HelpContextID", 12);
  unit_->Copy(unit);
  setWindowTitle("Thermocouple Types");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* frame = new QGroupBox;
  auto* grid = new QGridLayout(frame);
  for (int i = 0; i < 8; ++i) {
    grid->addWidget(new QLabel(QString("Auxiliary Temperature Channel %1 :").arg(i + 1)), i, 0);
    cboThermoType[i] = new QComboBox;
    // Each entry carries its thermocouple code as item data, so selecting and storing go by code
    // and do not depend on the order of the entries.
    for (const ListEntry& e : ThermocoupleEntries()) cboThermoType[i]->addItem(QString::fromStdString(e.text), e.data);
    // A stored code that is none of the seven leaves the list unselected.
    cboThermoType[i]->setCurrentIndex(cboThermoType[i]->findData(unit_->AuxTChannelAt(i).Thermocouple()));
    grid->addWidget(cboThermoType[i], i, 1);
  }
  auto* btnOK = new QPushButton(ThemeIcon("object-select"), "OK");
  auto* btnCancel = new QPushButton(ThemeIcon("process-stop"), "Cancel");
  auto* side = new QVBoxLayout;
  side->addWidget(btnOK);
  side->addWidget(btnCancel);
  side->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addWidget(frame);
  top->addLayout(side);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    ok_ = false;
    reject();
  });
}

// The unique_ptr needs the complete UnitClass to delete it, and the header only declares that
// type.
frmThermo::~frmThermo() = default;

void frmThermo::btnOK_Click() {
  for (int i = 0; i < 8; ++i) {
    // An input whose list has no selection keeps its stored code.
    if (cboThermoType[i]->currentIndex() < 0) continue;
    unit_->AuxTChannelAt(i).SetThermocouple(static_cast<int16_t>(cboThermoType[i]->currentData().toInt()));
  }
  // Only this line sets the flag, so closing the window by any other route leaves OkPressed false.
  ok_ = true;
  accept();
}

}  // namespace hwedit
