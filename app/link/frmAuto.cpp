/*
 * Runs the listener search inside a modal dialog, on the user-interface thread. A timer starts the
 * scan shortly after construction, and the search gets two callbacks, one to process events and
 * one to redraw the list. A close requested during the scan only cancels it and sets
 * closeAfterScan_; tmrStart_Timer closes the dialog after Scan has returned.
 */
#include "frmAuto.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "link/LinkContext.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"

frmAuto::frmAuto(GpibFunctions::GpibPorts ports, QWidget* parent) : QDialog(parent), search_(std::move(ports)) {
  setObjectName("frmAuto");
  setWindowTitle("Searching for GPIB listeners...");
  setProperty("HelpContextID", 9);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  lstProgress = new QListWidget;
  lstProgress->setObjectName("lstProgress");
  QPalette p = lstProgress->palette();
  p.setColor(QPalette::Text, QColor(0, 0, 128));
  lstProgress->setPalette(p);
  lstProgress->setMinimumSize(320, 180);
  // In place of the search clip: a bar that moves while the scan runs.
  Animation = new QProgressBar;
  Animation->setObjectName("Animation");
  Animation->setRange(0, 1);
  Animation->setTextVisible(false);
  btnCancel = new QPushButton(QIcon::fromTheme("process-stop"), "Cancel");
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Animation, 1);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lstProgress);
  layout->addLayout(buttons);

  // Scan occupies the thread that also handles clicks, so Cancel and close requests get through
  // during a scan only when this callback runs.
  search_.yield = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  search_.changed = [this] { ShowList(); };
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  tmrStart = new QTimer(this);
  tmrStart->setInterval(100);
  connect(tmrStart, &QTimer::timeout, this,
          [this] { platform::Guard("frmAuto", "tmrStart_Timer", [&] { tmrStart_Timer(); }); });
  tmrStart->start();
}

// Brings the list into line with the search row by row instead of refilling it: surplus rows go
// from the end, changed texts are rewritten and new lines appended. With five rows shown and three
// lines held, the last two rows are deleted.
void frmAuto::ShowList() {
  const auto& lines = search_.Lines();
  while (lstProgress->count() > static_cast<int>(lines.size())) delete lstProgress->takeItem(lstProgress->count() - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    const QString text = QString::fromStdString(lines[i]);
    if (static_cast<int>(i) < lstProgress->count()) {
      if (lstProgress->item(static_cast<int>(i))->text() != text) lstProgress->item(static_cast<int>(i))->setText(text);
    } else {
      lstProgress->addItem(text);
    }
  }
  btnCancel->setText(search_.ButtonCaption());
  setWindowTitle(QString::fromStdString(search_.Caption()));
}

void frmAuto::tmrStart_Timer() {
  // The timer repeats, and the scan processes events, so without this stop a later tick could
  // start a second scan inside the first.
  tmrStart->stop();
  // An empty range makes the bar show busy movement; 0 to 1 afterwards puts it back to rest.
  Animation->setRange(0, 0);
  search_.Scan();
  Animation->setRange(0, 1);
  ShowList();
  // A close asked for during the scan takes effect once the scan has ended.
  if (closeAfterScan_) done(QDialog::Rejected);
}

void frmAuto::btnCancel_Click() {
  if (search_.CancelClick()) done(QDialog::Rejected);
}

void frmAuto::closeEvent(QCloseEvent* e) {
  if (search_.Scanning()) {
    // The scan must not outlive the dialog: it stops first.
    search_.CancelClick();
    closeAfterScan_ = true;
    e->ignore();
    return;
  }
  // Closing before the first tick must also call off the scan that is still to start.
  tmrStart->stop();
  QDialog::closeEvent(e);
}

// Escape arrives here without a close event, so the same wait for a running scan is needed.
// QDialog::closeEvent also calls this for a visible dialog; by then no scan runs, and stopping the
// timer twice does no harm.
void frmAuto::reject() {
  if (search_.Scanning()) {
    search_.CancelClick();
    closeAfterScan_ = true;
    return;
  }
  tmrStart->stop();
  QDialog::reject();
}

void ShowListenerSearch(const LinkContext& link) {
  if (!ListenerSearch::MayRun(link.ui(), link.runs)) return;
  frmAuto dlg(link.Gpib(), platform::FrameWindow());
  platform::RunModal(dlg);
}
