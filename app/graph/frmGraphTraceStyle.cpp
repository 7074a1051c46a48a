/*
 * Builds the dialog for one trace's look and keeps its state, the chosen colour and the OK flag.
 * The three lists are filled from the shared item arrays, so a combo box index is directly the
 * position that the style rules convert to a code. The colour is held as a packed integer, which
 * the panel only displays.
 */
#include "graph/frmGraphTraceStyle.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"

namespace {
// Red is the lowest byte: 255 is pure red and 16711680 pure blue. ToBgr packs in the same order,
// so red, green and blue survive the round trip.
QColor FromBgr(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int32_t ToBgr(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }

QComboBox* List(QWidget* parent, const char* name, const auto& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const char* item : items) box->addItem(item);
  // Adding the first item to an empty combo box selects it, so the selection is cleared; an
  // untouched list then reports -1, nothing chosen.
  box->setCurrentIndex(-1);
  return box;
}
}  // namespace

frmGraphTraceStyle::frmGraphTraceStyle(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGraphTraceStyle");
  setWindowTitle("Trace Style");
  auto* frame = new QGroupBox(this);
  frame->setObjectName("fraTraceStyle");
  auto* form = new QFormLayout(frame);
  pnlTraceColourSelector = new QPushButton(frame);
  pnlTraceColourSelector->setObjectName("pnlTraceColourSelector");
  pnlTraceColourSelector->setFixedSize(60, 22);
  comTraceThickness = List(frame, "comTraceThickness", graph::kTraceThicknessItems);
  comTraceStyle = List(frame, "comTraceStyle", graph::kTraceStyleItems);
  comDataPointSymbol = List(frame, "comDataPointSymbol", graph::kDataPointSymbolItems);
  form->addRow("Trace Colour", pnlTraceColourSelector);
  form->addRow("Trace Thickness", comTraceThickness);
  form->addRow("Trace Style", comTraceStyle);
  form->addRow("Data Point Symbol", comDataPointSymbol);
  btnOK = new QPushButton(platform::ProgramPicture("dialog-ok"), "OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(platform::ProgramPicture("dialog-cancel"), "Cancel", this);
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QVBoxLayout();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addWidget(frame);
  top->addLayout(buttons);
  connect(pnlTraceColourSelector, &QPushButton::clicked, this, [this] { pnlTraceColourSelector_Click(); });
  platform::ConnectOkCancel(*this, *btnOK, *btnCancel, ok_);
  SetColour(0);
}

void frmGraphTraceStyle::SetColour(int32_t colour) {
  colour_ = colour;
  // The panel's face is the colour; it stays a raised button that looks
  // pressed in while held.
  QPalette p = pnlTraceColourSelector->palette();
  p.setColor(QPalette::Button, FromBgr(colour));
  pnlTraceColourSelector->setPalette(p);
  pnlTraceColourSelector->setAutoFillBackground(true);
}

void frmGraphTraceStyle::pnlTraceColourSelector_Click() {
  const QColor chosen = QColorDialog::getColor(FromBgr(colour_), this, "Trace Colour");
  // A cancelled colour dialog returns an invalid colour.
  if (chosen.isValid()) SetColour(ToBgr(chosen));
}

void frmGraphTraceStyle::ShowModal() {
  // Cleared before each run, so an OK from an earlier showing cannot count for this one.
  ok_ = false;
  platform::RunModal(*this);
}
