#pragma once
// "FRA Job Queue": shows once a second the impedance jobs waiting at every
// analyser of the hardware list.
#include <QWidget>

class QListWidget;
class QTimer;

class frmFraQueue : public QWidget {
  Q_OBJECT
 public:
  explicit frmFraQueue(QWidget* parent = nullptr);
  // Rewrites the list from the queues (skipped while the analyser
  // sequencer is at work).
  void tmrUpdate_Timer();

  QListWidget* lstJobs = nullptr;
  QTimer* tmrUpdate = nullptr;
};

void ShowFraQueueWindow();
