/*
 * Builds the About box in code and opens its two links. The constructor lays out a framed column
 * of centred labels, two pictures and the OK button, all measured in twips. The web and mail
 * labels are plain labels made to look like links, and the dialog watches their mouse events
 * through its event filter, which hands a click to the platform's shell.
 */
#include "frmAbout.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "mainwindow/MainMenu.h"
#include "mainwindow/ToolsCommands.h"
#include "platform/Shell.h"
#include "platform/qt/Pictures.h"
#include "shared/Format.h"
#include "shared/Resources.h"

using mainwindow::Twips;

namespace {
// The label's position is given in the dialog's coordinates, while its parent is the frame placed
// at 120, 60. That origin is taken off here: a top of 240 becomes 180 inside the frame. The object
// name is what Label() and the event filter find the label by.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int top, int height = 255) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignCenter);
  l->setGeometry(Twips(240) - Twips(120), Twips(top) - Twips(60), Twips(3885), Twips(height));
  return l;
}
}  // namespace

frmAbout::frmAbout(const std::string& engineVersion, char decimalChar, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
  setObjectName("frmAbout");
  setWindowTitle("About Galvora...");
  setFixedSize(Twips(6255), Twips(3465));
  auto* frame = new QFrame(this);
  frame->setObjectName("Frame1");
  frame->setFrameShape(QFrame::Box);
  frame->setGeometry(Twips(120), Twips(60), Twips(4335), Twips(3255));

  auto* title = MakeLabel(frame, "lblTitle", "Galvora", 240, 420);
  title->setStyleSheet("color: white; background: #00007f; font-family: Georgia; font-size: 18pt; font-weight: bold;");
  MakeLabel(frame, "lblVersion", "Version " + QApplication::applicationVersion().section('.', 0, 2), 720);
  MakeLabel(frame, "lblDescription", "Galvora System Software", 1080);
  MakeLabel(frame, "lblActiveXVersion", QString::fromStdString("ActiveX version " + engineVersion), 1380);
  // Both figures are divided by 1048576 to turn bytes into megabytes: 132120576 shows as 126 with
  // two decimals, written with the user's decimal character.
  MakeLabel(frame, "lblMem",
            QString::fromStdString("Free memory = " + FormatNumber(GetFreeMemory() / 1048576.0, "0.00", decimalChar) +
                                   "MB\r\nTotal physical memory = " +
                                   FormatNumber(GetPhysicalMemory() / 1048576.0, "0.00", decimalChar) + "MB"),
            1680, 465);
  auto* line = new QFrame(frame);
  line->setObjectName("Line1");
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(Twips(60), Twips(2160), Twips(4020), 2);
  // The legal notice in small print (8.25 point), so that it fits its line.
  auto* disclaimer = MakeLabel(frame, "lblDisclaimer", "© Norvane Duraduvoza. All rights reserved.", 2280);
  QFont small = disclaimer->font();
  small.setPointSizeF(8.25);
  disclaimer->setFont(small);
  auto* url = MakeLabel(frame, "lblURL", mainwindow::kWebSite, 2580);
  auto* mail = MakeLabel(frame, "lblEmail", mainwindow::kSupportMail, 2880);
  // A QLabel has no clicked signal, so both labels send their events through eventFilter below.
  for (QLabel* link : {url, mail}) {
    link->setStyleSheet("color: blue; text-decoration: underline;");
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  // The program's picture and the maker's logo beside the texts, each in a
  // single-line border; a square theme picture is drawn whole, centred,
  // rather than stretched out of shape.
  const struct {
    const char* name;
    const char* picture;
    int left, top, width, height;
  } pictures[] = {{"Image1", "imgExp", 4620, 1320, 1515, 1136}, {"Image2", "imgGraph", 4620, 2700, 1515, 660}};
  for (const auto& p : pictures) {
    auto* img = new QLabel(this);
    img->setObjectName(p.name);
    img->setFrameShape(QFrame::Box);
    img->setAlignment(Qt::AlignCenter);
    img->setGeometry(Twips(p.left), Twips(p.top), Twips(p.width), Twips(p.height));
    // The shorter inner side less 8 pixels, so that a square picture fits the flat second box as
    // well and keeps a margin of at least 4 pixels from the border.
    const int side = std::min(img->contentsRect().width(), img->contentsRect().height()) - 8;
    img->setPixmap(platform::ProgramPicture(p.picture).pixmap(side, side));
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setGeometry(Twips(4560), Twips(120), Twips(1620), Twips(885));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QLabel* frmAbout::Label(const char* name) const { return findChild<QLabel*>(name); }

void frmAbout::lblURL_Click() { platform::shell().OpenDocument(mainwindow::kWebSite); }
void frmAbout::lblEmail_Click() { platform::shell().OpenDocument(std::string("mailto:") + mainwindow::kSupportMail); }

// The link opens when the button is released, whichever mouse button it was. The event is then
// passed on, so the label still gets it.
bool frmAbout::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o->objectName() == "lblURL") lblURL_Click();
    if (o->objectName() == "lblEmail") lblEmail_Click();
  }
  return QDialog::eventFilter(o, e);
}
