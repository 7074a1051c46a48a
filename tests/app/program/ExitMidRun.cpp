// galvora-exit-mid-run: the program as galvora runs it, with a scripted
// user. galvora-try starts it in place of the program on the try-out's
// simulated units; it starts a run of the kind GALVORA_EXIT_RUN names from
// the project window's command, waits until the run records, and ends the
// program the way the File menu does, answering Yes to every question:
//   dc     the sample experiment (the bench's units, GPIB or Ethernet)
//   modal  the sample experiment, ended by the system while a modal
//          dialog (About) is open
// It prints "exit-mid-run: recording <data file>" once the run records
// and ends with the program's exit code; anything else it has to say goes
// to the standard error.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mainwindow/frmMain.h"
#include "program/ProgramServices.h"
#include "projectwindow/ProjectCommands.h"
#include "run/StartDialog.h"
#include "shared/RunningExperiments.h"
#include "tryout/TryOut.h"

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "exit-mid-run: %s\n", text.c_str()); }

// Answers an open message box: Yes where offered, else its default.
void AnswerMessageBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  Say("answered \"" + box->text().toStdString() + "\"");
  QAbstractButton* b = box->button(QMessageBox::Yes);
  if (!b) b = box->defaultButton();
  if (!b && !box->buttons().isEmpty()) b = box->buttons().front();
  if (b) b->click();
}

class Script : public QObject {
 public:
  Script(frmMain& w, std::string kind, tryout::TryOutPaths paths)
      : QObject(&w), w_(w), kind_(std::move(kind)), paths_(std::move(paths)), begun_(std::chrono::steady_clock::now()) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(100);
  }

 private:
  enum class State { StartUp, Start, Recording, Modal, Exit, Done };

 public:
  // The main window has loaded: the user goes on.
  void Loaded() { state_ = State::Start; }

 private:

  void Tick() {
    AnswerMessageBox();
    if (std::chrono::steady_clock::now() - begun_ > std::chrono::seconds(90)) {
      Say("gave up waiting in state " + std::to_string(static_cast<int>(state_)));
      tick_.stop();
      std::_Exit(3);
    }
    switch (state_) {
      case State::StartUp: CancelOtherDialog(); break;
      case State::Start: Start(); break;
      case State::Recording: WaitForRecording(); break;
      case State::Modal: CloseOverModalDialog(); break;
      case State::Exit: Exit(); break;
      case State::Done: CancelOtherDialog(); break;
    }
  }

  void Start() {
    if (QApplication::activeModalWidget()) return;
    state_ = State::Recording;
    // As Run Selected Experiment in the project window runs it.
    projectwindow::RunExperimentFile(paths_.experiment, run::MainWindowStartControls());
  }

  // The run's data file holds readings.
  void WaitForRecording() {
    if (!Runs().SlotInUse(0)) return;
    const std::string dat = Runs().DataFile(0);
    std::error_code ec;
    if (std::filesystem::file_size(dat, ec) < 600 || ec) return;
    std::printf("exit-mid-run: recording %s\n", dat.c_str());
    std::fflush(stdout);
    if (kind_ == "modal") {
      state_ = State::Modal;
      // About opens modal; the script goes on ticking inside its loop.
      QTimer::singleShot(0, &w_, [this] {
        if (QAction* about = w_.findChild<QAction*>("mnuAbout")) about->trigger();
      });
      return;
    }
    state_ = State::Exit;
  }

  // The system asks the main window to close (logging off) while a modal
  // dialog is open.
  void CloseOverModalDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox*>(dialog)) return;
    Say(std::string("closing over the modal dialog \"") + dialog->windowTitle().toStdString() + "\"");
    state_ = State::Done;
    QTimer::singleShot(0, &w_, [this] { w_.close(); });
  }

  // A dialog the start-up shows (the tip of the day) or the shut-down opens
  // is cancelled, as the user would close it.
  static void CancelOtherDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox*>(dialog)) return;
    Say("cancelled the dialog \"" + dialog->windowTitle().toStdString() + "\"");
    dialog->reject();
  }

  void Exit() {
    state_ = State::Done;
    QAction* exit = w_.findChild<QAction*>("mnuExit");
    if (!exit) {
      Say("no File > Exit");
      std::_Exit(4);
    }
    // Triggered from the event loop, as a click on the menu item is.
    QTimer::singleShot(0, exit, &QAction::trigger);
  }

  frmMain& w_;
  std::string kind_;
  tryout::TryOutPaths paths_;
  std::chrono::steady_clock::time_point begun_;
  QTimer tick_;
  State state_ = State::StartUp;
};

}  // namespace

int main(int argc, char** argv) {
  const char* kind = std::getenv("GALVORA_EXIT_RUN");
  const char* folder = std::getenv("GALVORA_EXIT_FOLDER");
  if (!kind || !folder) {
    Say("GALVORA_EXIT_RUN and GALVORA_EXIT_FOLDER name the run and the try-out folder");
    return 2;
  }
  const tryout::TryOutPaths paths = tryout::PathsOf(folder);
  Script* script = nullptr;
  ProgramHooks hooks;
  hooks.starting = [&](frmMain& w) { script = new Script(w, kind, paths); };
  hooks.loaded = [&](frmMain&) { script->Loaded(); };
  return RunProgram(argc, argv, GALVORA_VERSION, hooks);
}
