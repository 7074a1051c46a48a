#pragma once
// "FRA Job Queue": shows once a second the impedance jobs waiting at every
// analyser of the hardware list.
#include <QWidget>

#include "link/LinkContext.h"

class QListWidget;
class QTimer;

class frmFraQueue : public QWidget {
  Q_OBJECT
 public:
  // The queues of the context's hardware list, while its runs' analyser
  // sequencer is not at work.
  explicit frmFraQueue(const LinkContext& link, QWidget* parent = nullptr);
  // Rewrites the list from the queues (skipped while the analyser
  // sequencer is at work).
  void tmrUpdate_Timer();

  QListWidget* lstJobs = nullptr;
  QTimer* tmrUpdate = nullptr;

 private:
  LinkContext link_;
};

void ShowFraQueueWindow(const LinkContext& link);
