#pragma once
// "Send Instrument Command...": a service window that sends command text
// typed by the user to one unit or analyser through the program's command
// path and shows the raw reply with the meaning of its reply code.
#include <QWidget>

#include "shared/InstrumentCommand.h"

class SystemClass;

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmSend : public QWidget {
  Q_OBJECT
 public:
  // Lists the instruments of the hardware list; sends through `commands`.
  frmSend(SystemClass& system, CommandHost& commands, QWidget* parent = nullptr);
  void btnSend_Click();

  QComboBox* cboInst = nullptr;
  QLineEdit* txtCommand = nullptr;
  QPlainTextEdit* txtInstrumentResponse = nullptr;
  QPushButton* btnSend = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  CommandHost& commands_;  // the instrument command path's host
};

// Opens the window inside the main window (a new one each time).
void ShowSendWindow(SystemClass& system, CommandHost& commands);
