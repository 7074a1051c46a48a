#pragma once
// "Diagnostics Window": the program's trace lines, time-stamped, newest at
// the bottom, the last 1000; while it is open every line is also appended
// to the log file. A child of the main window's document area, over the
// program's DebugTrace.
#include <QWidget>
#include <functional>

#include "dialogs/DialogWindowsContext.h"

class QListWidget;

class frmDebug : public QWidget {
  Q_OBJECT

 public:
  explicit frmDebug(std::function<DebugTrace&()> diagnostics, QWidget* parent = nullptr);
  ~frmDebug() override;

  QListWidget* lstDebug = nullptr;

  // Opens the log and starts tracing. A log that cannot be opened is said
  // once; the window then lists the lines without writing them.
  void Form_Load();
  void Form_Unload();

 protected:
  // Closed, the window stops tracing at once: it may be deleted only after
  // a handler that waits has returned, and a window opened meanwhile
  // traces in its place.
  void closeEvent(QCloseEvent* e) override;

 private:
  std::function<DebugTrace&()> diagnostics_;
  bool selectPending_ = false;
  bool loaded_ = false;
};

namespace dialogs {
// Shows the window kept in cx.open.debug (loading it when closed),
// restored and in front.
void ShowDebugWindow(const DialogWindowsContext& cx);
void CloseDebugWindow(const DialogWindowsContext& cx);
}  // namespace dialogs
