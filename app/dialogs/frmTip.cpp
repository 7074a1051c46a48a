/*
 * Shows one tip in a fixed white panel, replaces it with another on request, and stores whether
 * tips appear at start-up. The constructor builds the controls, connects them, ticks the start-up
 * box and then loads the tips, so the first text is on the label before the dialog is shown. tips_
 * holds the current tip; the label is only a copy and has to be set again after each change.
 */
#include "dialogs/frmTip.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "shared/Options.h"

frmTip::frmTip(QWidget* parent, std::function<double()> draw, std::string tipsFile)
    : QDialog(parent), tips_(std::move(draw)) {
  setProperty("HelpContextID", 26);
  setObjectName("frmTip");
  setWindowTitle("Tip of the Day");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QGridLayout(this);
  auto* panel = new QFrame(this);
  panel->setObjectName("picPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  // The frame rule is tied to the object name because QLabel is itself a QFrame. Background and
  // text colour are set together, so a tip stays readable under a dark theme.
  panel->setStyleSheet("QFrame#picPanel { background: white; } QLabel { background: white; color: black; }");
  panel->setFixedSize(249, 181);
  auto* p = new QGridLayout(panel);
  auto* bulb = new QLabel(panel);
  bulb->setPixmap(QIcon::fromTheme("dialog-information").pixmap(32, 32));
  auto* heading = new QLabel("Did you know...", panel);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  lblTipText = new QLabel(panel);
  lblTipText->setObjectName("lblTipText");
  lblTipText->setWordWrap(true);
  lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  p->addWidget(bulb, 0, 0, Qt::AlignTop);
  p->addWidget(heading, 0, 1);
  p->addWidget(lblTipText, 1, 0, 1, 2);
  p->setRowStretch(1, 1);
  outer->addWidget(panel, 0, 0, 2, 1);

  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdNextTip = new QPushButton("&Next Tip", this);
  cmdNextTip->setObjectName("cmdNextTip");
  auto* side = new QVBoxLayout;
  side->addWidget(cmdOK);
  side->addWidget(cmdNextTip);
  side->addStretch();
  outer->addLayout(side, 0, 1, 2, 1);
  chkLoadTipsAtStartup = new QCheckBox("&Show Tips at Startup", this);
  chkLoadTipsAtStartup->setObjectName("chkLoadTipsAtStartup");
  outer->addWidget(chkLoadTipsAtStartup, 2, 0, 1, 2);

  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdNextTip, &QPushButton::clicked, this, [this] { cmdNextTip_Click(); });
  // Must be connected before the setChecked below: a new box is unticked, so ticking it emits
  // toggled and runs the handler.
  connect(chkLoadTipsAtStartup, &QCheckBox::toggled, this, [this] { chkLoadTipsAtStartup_Click(); });

  // Every opening switches the start-up tip back on: the box is ticked and
  // its handler stores that.
  chkLoadTipsAtStartup->setChecked(true);
  // An empty tipsFile selects the path from TipsFilePath().
  tips_.Load(tipsFile.empty() ? dialogs::TipsFilePath() : tipsFile);
  lblTipText->setText(QString::fromStdString(tips_.Text()));
}

void frmTip::cmdNextTip_Click() {
  tips_.Next();
  lblTipText->setText(QString::fromStdString(tips_.Text()));
}

// Esc presses OK too (it is also the cancel button); both only close.
void frmTip::cmdOK_Click() { accept(); }

// Saves at each toggle, so the choice is kept however the dialog is closed.
void frmTip::chkLoadTipsAtStartup_Click() { SaveShowTipOfDay(platform::settings(), chkLoadTipsAtStartup->isChecked()); }
