/*
 * Builds a small modeless dialog whose bar shows activity, not a measured share of the work. The
 * dialog converts nothing itself: its one link to the work is the TransferCancelled flag.
 */
#include "viewers/frmTransfer.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewers/Transfer.h"

frmTransfer::frmTransfer(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Converting files...");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Converting files...", this);
  layout->addWidget(label);
  // A busy bar in place of the file-copy animation.
  aniTransfer = new QProgressBar(this);
  aniTransfer->setRange(0, 0);
  aniTransfer->setTextVisible(false);
  layout->addWidget(aniTransfer);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnCancel = new QPushButton(QIcon::fromTheme("process-stop"), "Cancel", this);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnCancel, &QPushButton::clicked, this, &frmTransfer::btnCancel_Click);
  setMinimumWidth(320);
}

void frmTransfer::btnCancel_Click() {
  // Cancelling only raises the flag and hides the dialog; the object stays alive, and the
  // converting code has to look at the flag to stop.
  TransferCancelled = true;
  hide();
}
