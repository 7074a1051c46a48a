#pragma once
// The About box: program, version, engine version, memory and links.
#include <QDialog>
#include <string>

class QLabel;

class frmAbout : public QDialog {
  Q_OBJECT
 public:
  // engineVersion: what the engine's GetVersion answered; decimalChar: the
  // user's, in the memory figures.
  frmAbout(const std::string& engineVersion, char decimalChar, QWidget* parent = nullptr);
  QLabel* Label(const char* name) const;
  void lblURL_Click();
  void lblEmail_Click();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};
