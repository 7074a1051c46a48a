/*
 * Draws a frameless splash with name, version and logo, and tells the caller through a flag when
 * its time is up. The constructor does all the work, and its last step either starts the timer or
 * sets the flag at once. Nothing here hides or closes the window.
 */
#include "frmTitle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

#include "mainwindow/MainMenu.h"
#include "mainwindow/Startup.h"
#include "platform/qt/Pictures.h"

using mainwindow::Twips;

// The timer's callback keeps a reference to splashDone, so the flag must outlive this widget.
frmTitle::frmTitle(const QString& version, bool& splashDone, int closeMs, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      lblName_(new QLabel(this)),
      lblVer_(new QLabel(this)),
      tmrClose_([&splashDone] { splashDone = true; }) {
  setObjectName("frmTitle");
  setFixedSize(Twips(7185), Twips(8385));
  // The splash picture: a deep blue field with a lighter band.
  setAutoFillBackground(true);
  // The type selector keeps the gradient and border off the child labels, which set their own
  // styles.
  setStyleSheet("frmTitle { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0b2a5b, stop:1 #1f5fa8);"
                " border: 1px solid black; }");
  lblName_->setObjectName("lblName");
  lblName_->setText("Galvora");
  lblName_->setGeometry(Twips(300), Twips(120), Twips(4335), Twips(975));
  lblName_->setStyleSheet("color: white; background: transparent; font-family: Tahoma; font-size: 36pt; font-weight: bold;");
  lblVer_->setObjectName("lblVer");
  lblVer_->setText("Version : " + version);
  lblVer_->setGeometry(Twips(360), Twips(1020), Twips(2835), Twips(255));
  lblVer_->setStyleSheet("color: white; background: transparent; font-family: 'Trebuchet MS'; font-size: 8pt; font-weight: bold;");
  // The small logo picture at the foot of the splash.
  auto* logo = new QLabel(this);
  logo->setObjectName("Image2");
  logo->setAlignment(Qt::AlignCenter);
  logo->setGeometry(Twips(5160), Twips(7080), Twips(1755), Twips(990));
  logo->setStyleSheet("background: rgba(255, 255, 255, 200); border: 1px solid black;");
  // Taking 12 pixels off the shorter side leaves at least 6 free all round the centred picture.
  const int side = std::min(logo->width(), logo->height()) - 12;
  logo->setPixmap(platform::ProgramPicture("imgGraph").pixmap(side, side));
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  if (closeMs > 0)
    tmrClose_.Start(closeMs);
  else
    splashDone = true;
}
