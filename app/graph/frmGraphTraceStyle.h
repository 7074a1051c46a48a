#pragma once
// "Trace Style": the modal dialog in which the user picks one trace's
// colour, line thickness, line style and point symbol.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "graph/TraceStyle.h"

class frmGraphTraceStyle : public QDialog, public graph::TraceStyleView {
 public:
  explicit frmGraphTraceStyle(QWidget* parent = nullptr);

  QPushButton* pnlTraceColourSelector = nullptr;
  QComboBox* comTraceThickness = nullptr;
  QComboBox* comTraceStyle = nullptr;
  QComboBox* comDataPointSymbol = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  void SetColour(int32_t colour) override;
  int32_t Colour() const override { return colour_; }
  void SetThicknessPosition(int p) override { comTraceThickness->setCurrentIndex(p); }
  int ThicknessPosition() const override { return comTraceThickness->currentIndex(); }
  void SetSymbolPosition(int p) override { comDataPointSymbol->setCurrentIndex(p); }
  int SymbolPosition() const override { return comDataPointSymbol->currentIndex(); }
  void SetStylePosition(int p) override { comTraceStyle->setCurrentIndex(p); }
  int StylePosition() const override { return comTraceStyle->currentIndex(); }
  void ShowModal() override;
  bool OkPressed() const override { return ok_; }

  // The colour dialog opened on the panel's colour; a colour chosen there
  // shows on the panel, Cancel keeps it.
  void pnlTraceColourSelector_Click();

 private:
  int32_t colour_ = 0;
  bool ok_ = false;
};
