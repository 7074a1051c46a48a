#pragma once
// The splash shown while the program loads: name and version on the
// splash picture; its timer sets the session's splash flag
// (MainWindowState::splashDone) every 3000 ms.
#include <QWidget>

#include "platform/Timer.h"

class QLabel;

class frmTitle : public QWidget {
  Q_OBJECT
 public:
  // splashDone: the flag the timer sets; closeMs: the timer's interval
  // (3000 ms); 0 or less sets it at once.
  explicit frmTitle(const QString& version, bool& splashDone, int closeMs = 3000, QWidget* parent = nullptr);
  QLabel* lblName() const { return lblName_; }
  QLabel* lblVer() const { return lblVer_; }

 private:
  QLabel* lblName_;
  QLabel* lblVer_;
  platform::Timer tmrClose_;
};
