/*
 * Shows the waiting analyser jobs as a plain list, refilled from the hardware list by a repeating
 * timer. The timer and the list are children of the window, so the updates end when it is
 * destroyed.
 */
#include "frmFraQueue.h"

#include <QListWidget>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

#include "link/InstrumentTools.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "shared/RunningExperiments.h"

frmFraQueue::frmFraQueue(const LinkContext& link, QWidget* parent) : QWidget(parent), link_(link) {
  setProperty("HelpContextID", 31);
  setObjectName("frmFraQueue");
  setWindowTitle("FRA Job Queue");
  resize(262, 234);
  lstJobs = new QListWidget(this);
  lstJobs->setObjectName("lstJobs");
  QFont f("System", 10);
  f.setBold(true);
  lstJobs->setFont(f);
  lstJobs->setStyleSheet("QListWidget { color: rgb(0,255,255); background: black; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(lstJobs);
  tmrUpdate = new QTimer(this);
  tmrUpdate->setInterval(1000);
  connect(tmrUpdate, &QTimer::timeout, this,
          [this] { platform::Guard("frmFraQueue", "tmrUpdate_Timer", [&] { tmrUpdate_Timer(); }); });
  // The first lines appear one interval after construction, as nothing fills the list before the
  // first tick.
  tmrUpdate->start();
}

void frmFraQueue::tmrUpdate_Timer() {
  // Returning before the clear keeps the previous lines on screen while the sequencer is busy,
  // instead of an empty list.
  if (link_.runs.FraMeasurementBusy) return;
  lstJobs->clear();
  for (const auto& line : linktools::FraQueueLines(link_.system())) lstJobs->addItem(QString::fromStdString(line));
}

void ShowFraQueueWindow(const LinkContext& link) { platform::ShowInFrame(new frmFraQueue(link), true); }
