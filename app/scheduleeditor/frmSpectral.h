#pragma once
// "Harmonics to stimulate...": the list of harmonic numbers of a
// multisine measurement and whether the others are measured too.
#include <QDialog>
#include <string>

class QCheckBox;
class QPlainTextEdit;

class frmSpectral : public QDialog {
 public:
  explicit frmSpectral(const std::string& harmonics, bool measureUnstimulated, QWidget* parent = nullptr);
  std::string Harmonics() const;
  bool MeasureUnstimulated() const;
  QPlainTextEdit* txtHarmonics = nullptr;
  QCheckBox* chkMeasUnstim = nullptr;
};
