#pragma once
// "Searching for GPIB listeners...": probes GPIB boards 0-3 at primary
// addresses 1-29 and lists the addresses where a device listens. Shown
// modally; the scan starts 100 ms after the dialog is shown.
#include <QDialog>

#include "link/ListenerSearch.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class frmAuto : public QDialog {
  Q_OBJECT
 public:
  // Searches the ports' bus.
  explicit frmAuto(GpibFunctions::GpibPorts ports, QWidget* parent = nullptr);

  void tmrStart_Timer();
  void btnCancel_Click();
  ListenerSearch& Search() { return search_; }

  QListWidget* lstProgress = nullptr;
  QProgressBar* Animation = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* tmrStart = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void ShowList();
  ListenerSearch search_;
  bool closeAfterScan_ = false;
};

struct LinkContext;

// The menu command: refused while an experiment of the context's runs
// runs, else the dialog modally, on the context's bus.
void ShowListenerSearch(const LinkContext& link);
