/*
 * Lets the user pick an instrument, type command text and read the reply. The constructor fills
 * the list with names that carry each instrument's id, and btnSend_Click reads that id back and
 * hands the text to the command path. Both the repaint before sending and the wait for the reply
 * can process events, so the window may be closed in the middle. After each such point the code
 * checks for that before it touches a control.
 */
#include "frmSend.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "link/InstrumentTools.h"
#include "platform/ProgramEnd.h"
#include "platform/ErrorReport.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "shared/DbgTrace.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

// The system is only read here to fill the list, but the command host is kept by reference and
// must outlive the window.
frmSend::frmSend(SystemClass& system, CommandHost& commands, QWidget* parent) : QWidget(parent), commands_(commands) {
  setProperty("HelpContextID", 32);
  setObjectName("frmSend");
  setWindowTitle("Send Instrument Command...");
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel("Instrument :"), 0, 0);
  cboInst = new QComboBox;
  cboInst->setObjectName("cboInst");
  cboInst->setMinimumWidth(453);
  QPalette navy = cboInst->palette();
  navy.setColor(QPalette::Text, QColor(0, 0, 128));
  // Styles differ in which of the two roles they use to draw a combo box's text, so both are set.
  navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  cboInst->setPalette(navy);
  grid->addWidget(cboInst, 1, 0);
  grid->addWidget(new QLabel("Command(s) to send..."), 2, 0);
  txtCommand = new QLineEdit;
  txtCommand->setObjectName("txtCommand");
  QFont big("Trebuchet MS", 12);
  big.setBold(true);
  txtCommand->setFont(big);
  txtCommand->setPalette(navy);
  grid->addWidget(txtCommand, 3, 0);
  grid->addWidget(new QLabel("Instrument response..."), 4, 0);
  txtInstrumentResponse = new QPlainTextEdit;
  txtInstrumentResponse->setObjectName("txtInstrumentResponse");
  txtInstrumentResponse->setReadOnly(true);
  txtInstrumentResponse->setFont(big);
  txtInstrumentResponse->setStyleSheet("QPlainTextEdit { color: rgb(128,0,0); background: rgb(192,192,192); }");
  txtInstrumentResponse->setFixedHeight(100);
  grid->addWidget(txtInstrumentResponse, 5, 0);

  btnSend = new QPushButton(QIcon::fromTheme("mail-send"), "Send Commands");
  btnSend->setObjectName("btnSend");
  btnClose = new QPushButton(QIcon::fromTheme("window-close"), "Close");
  btnClose->setObjectName("btnClose");
  for (QPushButton* b : {btnSend, btnClose}) b->setMinimumSize(108, 59);
  auto* image = new QLabel;
  image->setPixmap(QIcon::fromTheme("utilities-terminal").pixmap(49, 49));
  image->setAlignment(Qt::AlignCenter);

  auto* outer = new QGridLayout(this);
  outer->addWidget(frame, 0, 0, 3, 1);
  outer->addWidget(btnSend, 0, 1);
  outer->addWidget(btnClose, 1, 1);
  outer->addWidget(image, 2, 1);

  // The id travels as the entry's item data, so sending does not depend on the entry's position or
  // name.
  for (const auto& [name, id] : linktools::InstrumentEntries(system)) cboInst->addItem(QString::fromStdString(name), id);
  if (cboInst->count() > 0) cboInst->setCurrentIndex(0);

  connect(btnSend, &QPushButton::clicked, this,
          [this] { platform::AtEntryPoint("frmSend.btnSend_Click", [this] { btnSend_Click(); }); });
  // Enter in the command box sends it, as the Send button does.
  connect(txtCommand, &QLineEdit::returnPressed, this, [this] { btnSend_Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    // In the main window's MDI area the sub-window has to be closed; closing only this widget
    // would leave its frame behind.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->close();
    else
      close();
  });
}

void frmSend::btnSend_Click() {
  platform::BusyCursor busy;
  txtInstrumentResponse->clear();
  // Lets the emptied reply box appear before the command starts to wait, so an old reply is not
  // taken for the new one.
  platform::ui().DoEvents();
  // Closed while it repainted: nothing is sent.
  if (platform::WindowClosed(this)) return;
  try {
    // The index is -1 when nothing is selected, as with an empty list, and there is then no id to
    // read.
    if (cboInst->currentIndex() < 0) throw platform::AppError(381, "No instrument is selected");
    const auto id = static_cast<int16_t>(cboInst->currentData().toInt());
    // The reply is kept in a local, which stays valid even if the window goes during the wait.
    const std::string shown = linktools::SendCommandText(platform::ui(), commands_, id, txtCommand->text().toStdString());
    // The window closed while the command waited for its reply: the
    // reply goes to the trace, the window is left alone.
    if (platform::WindowClosed(this)) {
      DbgBox("Send Instrument Command was closed before the reply came; the reply is discarded : " + shown);
      return;
    }
    txtInstrumentResponse->setPlainText(QString::fromStdString(shown));
  } catch (const std::exception& e) {
    const std::string text = std::string("An error occurred whilst trying to send the command\r\n\r\n") + e.what();
    // A failure can also arrive after the window was closed; it then goes to the trace instead of
    // a message box.
    if (platform::WindowClosed(this)) {
      DbgBox("Send Instrument Command was closed before the command ended : " + text);
      return;
    }
    platform::ui().MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
  }
}

// Keeps no pointer to the window, so several can be open side by side.
void ShowSendWindow(SystemClass& system, CommandHost& commands) {
  platform::ShowInFrame(new frmSend(system, commands), true);
}
