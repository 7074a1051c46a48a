/*
 * Shows a file's bytes as coloured hex text, one page at a time. Browsing sets the path, length
 * and start position, the arrow buttons move the position, and all three end in ShowHex, which
 * builds the page and then inserts it run by run. Events are handled while a page is built, so
 * filling_ keeps the buttons from starting a second fill, and unloading_ tells the running one to
 * stop. A close that arrives during a fill is refused and repeated afterwards through
 * CloseHeldBack.
 */
#include "viewers/frmRich.h"

#include <filesystem>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include "experiment/Project.h"
#include "datafiles/RepairWizard.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Pacing.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "viewers/HexPage.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Positions in twips, 15 to a pixel.
QRect Twips(int left, int top, int width, int height) {
  // Whole-number division drops any remainder. The window's 10935 by 5760 twips become 729 by 384
  // pixels.
  return {left / 15, top / 15, width / 15, height / 15};
}

// The style's standard picture stands in where the icon theme has none. The button has no caption,
// so the tip is its only text.
QPushButton* PictureButton(QWidget* parent, const char* icon, QStyle::StandardPixmap fallback, const QString& tip,
                           QRect place) {
  auto* b = new QPushButton(QIcon::fromTheme(icon, parent->style()->standardIcon(fallback)), QString(), parent);
  b->setToolTip(tip);
  b->setGeometry(place);
  return b;
}

// A bare name such as "a.dat" has no folder part and gives an empty string. Both kinds of slash
// count as separators.
std::string FolderOf(const std::string& path) {
  const std::string p = TrimString(path);
  return p.find_first_of("/\\") == std::string::npos ? std::string() : TrimToDir(p);
}

}  // namespace

frmRich::frmRich(const ViewerWindowsContext& cx, QWidget* parent) : QWidget(parent), cx_(cx) {
  setProperty("HelpContextID", 24);
  setWindowTitle("Data file viewer");
  // The children sit at fixed places without a layout, so the window must not change size.
  setFixedSize(Twips(0, 0, 10935, 5760).size());
  Label3 = new QLabel("Data file :", this);
  Label3->setGeometry(Twips(120, 180, 915, 315));
  txtFilename = new QLineEdit(this);
  txtFilename->setReadOnly(true);
  txtFilename->setMaxLength(256);
  txtFilename->setGeometry(Twips(1080, 120, 7155, 300));
  txtFilename->setStyleSheet("QLineEdit { background: rgb(192,192,192); color: rgb(0,0,128); }");
  lblStart = new QLabel(this);
  lblStart->setFrameShape(QFrame::Box);
  lblStart->setAlignment(Qt::AlignCenter);
  lblStart->setGeometry(Twips(8340, 120, 795, 315));
  btnBrowse = PictureButton(this, "document-open", QStyle::SP_DialogOpenButton, "Choose a data file", Twips(9240, 60, 375, 360));
  SSCommand1 = PictureButton(this, "help-about", QStyle::SP_MessageBoxInformation, "Colour key", Twips(9660, 60, 375, 360));
  btnLeft = PictureButton(this, "go-previous", QStyle::SP_ArrowLeft, "Previous page", Twips(10080, 60, 375, 360));
  btnRight = PictureButton(this, "go-next", QStyle::SP_ArrowRight, "Next page", Twips(10500, 60, 375, 360));
  rch1 = new QPlainTextEdit(this);
  rch1->setReadOnly(true);
  // Keeps each line of hex words on one line; a long one is reached by scrolling sideways.
  rch1->setLineWrapMode(QPlainTextEdit::NoWrap);
  rch1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // A mid-dark page: white and yellow words need a dark one, dark red and
  // blue words a light one.
  rch1->setStyleSheet("QPlainTextEdit { background: rgb(72,72,72); }");
  rch1->setGeometry(Twips(120, 480, 10755, 5235));
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
  connect(SSCommand1, &QPushButton::clicked, this, [this] { SSCommand1_Click(); });
  connect(btnLeft, &QPushButton::clicked, this, [this] { btnLeft_Click(); });
  connect(btnRight, &QPushButton::clicked, this, [this] { btnRight_Click(); });
}

void frmRich::btnBrowse_Click() {
  // A click can be delivered while a page is being built, and a second fill inside the first would
  // share its text box and flags.
  if (filling_) return;
  platform::FileDialogOptions opt;
  opt.title = "Choose a data file to open...";
  opt.filter = "DC Data Files (*.dat)|*.dat|Impedance Data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  opt.initialDir = FolderOf(cx_.project.DataDefaultFileName());
  opt.fileMustExist = true;
  const std::vector<std::string> chosen = platform::ui().OpenFileDialog(opt);
  if (chosen.empty()) return;
  const std::string& path = chosen.front();
  std::error_code ec;
  // This form reports failure through ec and does not throw. It runs before anything is changed,
  // so an unreadable file leaves the name, position and page of the previous one in place.
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec) {
    platform::ui().MsgBox(viewers::HexUnreadableText(path, ec.message()), MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  txtFilename->setText(QString::fromStdString(path));
  cx_.project.SetDataDefaultFileName(path);
  // Taken once, when the file is chosen; paging forward uses this length to decide whether there
  // is a next page.
  fileLength_ = static_cast<int64_t>(length);
  // Positions count from 1; 0 means that no file has been chosen yet.
  startPosition_ = 1;
  ShowHex(startPosition_);
}

void frmRich::btnLeft_Click() {
  if (filling_) return;
  // No value means there is no page before this one: the window beeps and the page stays.
  const std::optional<int64_t> to = viewers::PreviousHexPage(startPosition_);
  if (!to) {
    platform::ui().Beep();
    return;
  }
  startPosition_ = *to;
  ShowHex(startPosition_);
}

void frmRich::btnRight_Click() {
  if (filling_) return;
  const std::optional<int64_t> to = viewers::NextHexPage(startPosition_, fileLength_);
  if (!to) {
    platform::ui().Beep();
    return;
  }
  startPosition_ = *to;
  ShowHex(startPosition_);
}

void frmRich::SSCommand1_Click() {
  platform::ui().MsgBox(viewers::HexKeyText(), MsgButtons::OK, MsgIcon::Information);
}

// Works in two steps: the page is first built in memory while events are handled, and the text box
// is filled only after that, when no close is waiting.
void frmRich::ShowHex(int64_t lStart) {
  const std::string path = txtFilename->text().toStdString();
  viewers::HexPage page;
  {
    platform::BusyCursor busy;
    // Set before the first event can be handled and cleared on both ways out; left set, it would
    // block the buttons and refuse every close.
    filling_ = true;
    rch1->clear();
    rch1->setEnabled(false);
    try {
      // The callback runs during the build. It handles waiting events, which may include a close,
      // and returns true to stop the build once closeEvent has set unloading_.
      page = viewers::BuildHexPage(path, lStart, cx_.decimalChar(), [this] {
        SometimesDoEvents();
        return unloading_;
      });
    } catch (const std::exception& e) {
      // Cleared before the message is shown, so a close that arrives meanwhile is accepted and not
      // held back.
      filling_ = false;
      rch1->setEnabled(true);
      lblStart->clear();
      platform::ui().MsgBox(viewers::HexUnreadableText(path, e.what()), MsgButtons::OK, MsgIcon::Exclamation);
      if (unloading_) CloseHeldBack();
      return;
    }
    filling_ = false;
  }
  // A stopped page may be incomplete, so it is not put into the window.
  if (unloading_) {
    CloseHeldBack();
    return;
  }
  // The document was cleared above, so this cursor starts at its beginning and moves on with each
  // insertion, which keeps the runs in order.
  QTextCursor cursor(rch1->document());
  for (const viewers::HexRun& run : page.runs) {
    const viewers::HexRgb rgb = viewers::RgbOf(run.colour);
    QTextCharFormat format;
    format.setForeground(QColor(rgb.r, rgb.g, rgb.b));
    cursor.insertText(QString::fromStdString(run.text), format);
  }
  // The view's own cursor is pushed along by the inserted text; this brings the page back to its
  // first line.
  rch1->moveCursor(QTextCursor::Start);
  lblStart->setText(QString::fromStdString(page.position));
  rch1->setEnabled(true);
}

void frmRich::CloseHeldBack() {
  // The close that came during the fill was held back until now; it runs
  // once the fill's handler has returned.
  QTimer::singleShot(0, this, [this] {
    // Inside the main window the frame around this widget has to be closed; without such a frame
    // the widget closes itself. filling_ is false by now, so closeEvent accepts.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
  });
}

void frmRich::closeEvent(QCloseEvent* event) {
  // Set before the test, because a running fill reads it through its callback.
  unloading_ = true;
  if (filling_) {
    // The page in hand stops at the end of its line; the window goes then.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
