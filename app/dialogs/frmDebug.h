#pragma once
// "Diagnostics Window": the program's trace lines, time-stamped, newest at
// the bottom, the last 1000; while it is open every line is also appended
// to the log file. A child of the main window's document area, over the
// program's DebugTrace.
#include <QWidget>

class QListWidget;

class frmDebug : public QWidget {
  Q_OBJECT

 public:
  explicit frmDebug(QWidget* parent = nullptr);
  ~frmDebug() override;

  QListWidget* lstDebug = nullptr;

  // Opens the log and starts tracing. A log that cannot be opened is said
  // once; the window then lists the lines without writing them.
  void Form_Load();
  void Form_Unload();

 private:
  bool selectPending_ = false;
  bool loaded_ = false;
};

namespace dialogs {
// The open diagnostics window (nullptr when closed).
frmDebug* DebugWindow();
// Shows the window (loading it when closed), restored and in front.
void ShowDebugWindow();
void CloseDebugWindow();
}  // namespace dialogs
