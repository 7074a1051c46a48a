#pragma once
// The program's application: every event it hands to a receiver runs as
// one handler of the program. A handler's window closed while the handler
// waits is deleted only after it has returned (WindowLife.h), and an
// exception that escapes a handler ends neither the program nor its runs:
// it is reported with its text (the error report shows it and writes it to
// the diagnostics trace) and the event loop goes on. Events of objects on
// threads Qt runs for itself pass unchanged.
#include <QApplication>

namespace platform {

class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
