#include "ProgramApplication.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "WindowLife.h"
#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"

namespace platform {
namespace {

// The form a receiver lies in: the nearest object named as a form, else
// its window's name, else its class.
std::string WindowNameOf(const QObject& receiver) {
  for (const QObject* o = &receiver; o; o = o->parent())
    if (o->objectName().startsWith("frm")) return o->objectName().toStdString();
  const QObject* window = receiver.isWidgetType() ? static_cast<const QWidget&>(receiver).window() : &receiver;
  if (!window->objectName().isEmpty()) return window->objectName().toStdString();
  return window->metaObject()->className();
}

// The receiver (by name, else by class) and what it was handling:
// "btnSend_MouseButtonRelease".
std::string ProcedureOf(const std::string& receiver, QEvent::Type type) {
  const char* event = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
  return receiver + "_" + (event ? std::string(event) : std::to_string(static_cast<int>(type)));
}

// One report at a time: a report asked for while one shows (a timer that
// fails at every tick) goes to the trace alone.
void ReportHandlerError(const ErrorInfo& info) {
  static bool reporting = false;
  try {
    if (reporting) {
      Trace(FormatErrorReport(info));
      return;
    }
    struct Reporting {
      Reporting() { reporting = true; }
      ~Reporting() {
        const platform::InDestructor inDestructor;
        reporting = false;
      }
    } scope;
    errorReport().Report(info);
  } catch (const std::exception& e) {
    // Nothing to report through: the standard error says it.
    std::cerr << FormatErrorReport(info) << " (not reported: " << e.what() << ")\n";
  } catch (...) {
    std::cerr << FormatErrorReport(info) << '\n';
  }
}

ErrorInfo InfoOf(const QPointer<QObject>& receiver, const char* className, QEvent::Type type) {
  ErrorInfo info;
  if (receiver) {
    info.module = WindowNameOf(*receiver);
    const QString name = receiver->objectName();
    info.procedure = ProcedureOf(name.isEmpty() ? std::string(className) : name.toStdString(), type);
  } else {
    // The handler deleted its receiver before it failed.
    info.module = className;
    info.procedure = ProcedureOf(className, type);
  }
  return info;
}

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  // The program's handlers and windows live on the user-interface thread;
  // what Qt runs on threads of its own passes as it comes.
  if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
  if (event->type() == QEvent::DeferredDelete && KeepDeletionForLater(receiver)) return true;
  HandlerRunning running;
  HandingOnEvent handing;
  const QPointer<QObject> alive(receiver);
  const char* className = receiver->metaObject()->className();
  const QEvent::Type type = event->type();
  const bool deleteOnClose = type == QEvent::Close && receiver->isWidgetType() &&
                             static_cast<QWidget*>(receiver)->testAttribute(Qt::WA_DeleteOnClose);
  // A deletion is a destructor from first to last, the toolkit's part
  // and what it calls of the program's included.
  std::optional<InDestructor> deleting;
  if (type == QEvent::DeferredDelete) deleting.emplace();
  try {
    const bool handled = QApplication::notify(receiver, event);
    if (deleteOnClose && alive) NoteClosed(receiver, *event, true);
    return handled;
  } catch (const ProgramEnding&) {
    // A command the program's end interrupted has given up: no news.
    TraceToCurrentSet(InfoOf(alive, className, type).procedure + " : given up, the program is ending");
  } catch (const AppError& e) {
    ErrorInfo info = InfoOf(alive, className, type);
    info.number = e.Number();
    info.description = e.what();
    ReportHandlerError(info);
  } catch (const std::exception& e) {
    ErrorInfo info = InfoOf(alive, className, type);
    info.number = 5;
    info.description = e.what();
    ReportHandlerError(info);
  } catch (...) {
    ErrorInfo info = InfoOf(alive, className, type);
    info.number = 5;
    info.description = "Unknown error";
    ReportHandlerError(info);
  }
  // The event counts as handled: its error has been reported.
  return true;
}

}  // namespace platform
