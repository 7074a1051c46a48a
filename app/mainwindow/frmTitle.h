#pragma once
// The splash shown while the program loads: name and version on the
// splash picture; its timer sets SplashDone every 3000 ms.
#include <QWidget>

class QLabel;
class QTimer;

class frmTitle : public QWidget {
  Q_OBJECT
 public:
  explicit frmTitle(const QString& version, QWidget* parent = nullptr);
  QLabel* lblName() const { return lblName_; }
  QLabel* lblVer() const { return lblVer_; }

 private:
  QLabel* lblName_;
  QLabel* lblVer_;
  QTimer* tmrClose_;
};
