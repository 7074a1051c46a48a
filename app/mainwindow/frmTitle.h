#pragma once
// The splash shown while the program loads: name and version on the
// splash picture; its timer sets SplashDone every 3000 ms.
#include <QWidget>

#include "platform/Timer.h"

class QLabel;

namespace mainwindow {
// Set by the splash's timer; the start-up clears it before the splash.
// The program session's.
bool& SplashDone();
}  // namespace mainwindow

class frmTitle : public QWidget {
  Q_OBJECT
 public:
  // closeMs: the interval of the timer that sets SplashDone (3000 ms); 0
  // or less sets it at once.
  explicit frmTitle(const QString& version, int closeMs = 3000, QWidget* parent = nullptr);
  QLabel* lblName() const { return lblName_; }
  QLabel* lblVer() const { return lblVer_; }

 private:
  QLabel* lblName_;
  QLabel* lblVer_;
  platform::Timer tmrClose_;
};
