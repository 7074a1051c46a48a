// galvora-end-over-a-box: the program as galvora runs it, with a scripted
// user who runs one command of the main window and is ended from outside
// while that command's box or dialog is open. galvora-try starts it in
// place of the program on the try-out's simulated units.
//   GALVORA_BOX_FOLDER   the try-out folder
//   GALVORA_BOX_COMMAND  the menu item or toolbar button the user clicks
//                        (its object name, "mnuSaveProject"); "recent" is
//                        the first project of File > Recent Projects
//   GALVORA_BOX_PREPARE  what is done before the click: "changed", another
//                        program writes its own save (of the same length)
//                        into the open project's file; "readonly", the
//                        user makes that file read-only; "select:<name>",
//                        the project window shows the file of that name
//                        selected (its pop-up menu's commands act on it)
//   GALVORA_BOX_AT       the box to end over: the first whose title or text
//                        holds this; the boxes before it are answered (Yes
//                        or OK; a save dialog accepted as it stands, an
//                        open dialog with the project's file chosen, which
//                        is no data file). Unset: the first box
//   GALVORA_BOX_END      how the program is ended over it: "SIGTERM",
//                        "SIGINT" or "SIGHUP" (sent to the program itself),
//                        or "session" (the desktop session manager's end of
//                        the session, the Quit event it sends)
// It prints "end-over-a-box: project <file>" (the open project's file) as
// it clicks and "end-over-a-box: over "<title>" "<text>" at <ns>" (the
// monotonic clock's time) as it ends the program over the box, and ends with the program's exit code. A command
// that shows no box within 20 s ends it with exit code 6 after printing
// "end-over-a-box: no box".
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <time.h>

#include "UsersFiles.h"
#include "mainwindow/frmMain.h"
#include "program/ProgramServices.h"
#include "tryout/TryOut.h"

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "end-over-a-box: %s\n", text.c_str()); }

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the box says: its title, and its text (a message box's) or its
// file name (a file dialog's).
std::string TitleOf(const QWidget& w) { return w.windowTitle().toStdString(); }
std::string TextOf(const QWidget& w) {
  if (auto* box = qobject_cast<const QMessageBox*>(&w)) return box->text().toStdString();
  if (auto* files = qobject_cast<const QFileDialog*>(&w)) {
    const QStringList chosen = files->selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
  }
  return w.objectName().toStdString();
}

class Script : public QObject {
 public:
  Script(frmMain& w, tryout::TryOutPaths paths) : QObject(&w), w_(w), paths_(std::move(paths)) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    tick_.start(50);
  }

  // The main window has loaded: the user goes on.
  void Loaded() {
    loaded_ = true;
  }

 private:
  void Tick() {
    if (ended_) return;
    QWidget* open = QApplication::activeModalWidget();
    if (!clicked_) {
      // What the start-up shows (the tip of the day) is closed first.
      if (open) {
        if (auto* d = qobject_cast<QDialog*>(open)) d->reject();
        return;
      }
      if (!loaded_) return;
      clicked_ = true;
      clickedAt_ = std::chrono::steady_clock::now();
      // Prepared and clicked from the event loop, as the user's click is.
      QTimer::singleShot(0, &w_, [this] { PrepareAndClick(); });
      return;
    }
    if (open && open->isVisible()) Over(*open);
    if (!ended_ && std::chrono::steady_clock::now() - clickedAt_ > std::chrono::seconds(20)) {
      std::printf("end-over-a-box: no box\n");
      std::fflush(stdout);
      std::_Exit(6);
    }
  }

  void PrepareAndClick() {
    const std::string prepare = Env("GALVORA_BOX_PREPARE");
    if (prepare == "changed") AnotherProgramSaves();
    if (prepare == "readonly") {
      std::ofstream(paths_.folder + "/before.gvp", std::ios::binary) << Read(paths_.project);
      ::chmod(paths_.project.c_str(), 0444);
    }
    std::printf("end-over-a-box: project %s\n", paths_.project.c_str());
    std::fflush(stdout);
    if (prepare.rfind("select:", 0) == 0) SelectInTheProjectWindow(prepare.substr(7));
    const std::string command = Env("GALVORA_BOX_COMMAND");
    QAction* action = nullptr;
    if (command == "recent") {
      for (QAction* a : w_.findChildren<QAction*>())
        if (!action && a->objectName().startsWith("mnuRecent(") && a->isVisible()) action = a;
    } else {
      action = w_.findChild<QAction*>(QString::fromStdString(command));
    }
    if (!action) {
      Say("no command " + command);
      std::_Exit(5);
    }
    Say("clicking " + command);
    action->trigger();
  }

  // A second copy of the program saves the project into the same file:
  // the same length, other bytes (its save's date).
  void AnotherProgramSaves() {
    std::string bytes = Read(paths_.project);
    if (bytes.size() < 56) {
      Say("no project file to change");
      std::_Exit(5);
    }
    for (size_t i = 48; i < 56; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::ofstream(paths_.project, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << bytes;
    std::ofstream(paths_.folder + "/theirs.gvp", std::ios::binary) << bytes;
  }

  // The project window, with the file of `name` selected in its tree.
  void SelectInTheProjectWindow(const std::string& name) {
    if (QAction* view = w_.findChild<QAction*>("mnuViewProject")) view->trigger();
    for (QTreeView* tree : w_.findChildren<QTreeView*>()) {
      QAbstractItemModel* model = tree->model();
      if (!model || model->rowCount() == 0) continue;
      const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, QString::fromStdString(name), 1,
                                                 Qt::MatchContains | Qt::MatchRecursive);
      if (found.isEmpty()) continue;
      tree->setCurrentIndex(found.front());
      Say("selected " + found.front().data().toString().toStdString());
      return;
    }
    Say("the project window lists no " + name);
    std::_Exit(5);
  }

  // The box the user is at: answered, or the program ended over it.
  void Over(QWidget& box) {
    const std::string title = TitleOf(box), text = TextOf(box);
    const std::string at = Env("GALVORA_BOX_AT");
    if (!at.empty() && title.find(at) == std::string::npos && text.find(at) == std::string::npos) {
      Answer(box, title, text);
      return;
    }
    ended_ = true;
    ListTheUsersFiles();
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("end-over-a-box: over \"%s\" \"%s\" at %lld\n", title.c_str(), text.c_str(),
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    const std::string end = Env("GALVORA_BOX_END");
    if (end == "session") {
      QTimer::singleShot(0, &w_, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
      });
      return;
    }
    const int signal = end == "SIGINT" ? SIGINT : end == "SIGHUP" ? SIGHUP : SIGTERM;
    ::kill(::getpid(), signal);
  }

  // The user's files as they are when the program is ended (the project's
  // folder and the data folder): name, size and modification time, into
  // "box-state.txt" of the try-out folder.
  void ListTheUsersFiles() const {
    std::ofstream state(paths_.folder + "/box-state.txt");
    state << testsupport::UsersFiles(paths_.folder);
  }

  // Yes where offered, else OK or the box's default; a dialog accepted as
  // it stands.
  void Answer(QWidget& box, const std::string& title, const std::string& text) {
    if (answered_.contains(&box)) return;
    answered_.push_back(&box);
    Say("answered \"" + title + "\" \"" + text + "\"");
    if (auto* message = qobject_cast<QMessageBox*>(&box)) {
      QAbstractButton* b = message->button(QMessageBox::Yes);
      if (!b) b = message->button(QMessageBox::Ok);
      if (!b) b = message->defaultButton();
      if (b) QTimer::singleShot(0, b, &QAbstractButton::click);
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(&box)) {
      // The open project's file where a file is to be chosen: a file that
      // is no data file, for a conversion.
      if (files->acceptMode() == QFileDialog::AcceptOpen) {
        // Typed into its file name box, as the user types a path.
        if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) name->setText(QString::fromStdString(paths_.project));
      }
      QTimer::singleShot(0, files, &QDialog::accept);
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(&box)) QTimer::singleShot(0, dialog, &QDialog::accept);
  }

  frmMain& w_;
  tryout::TryOutPaths paths_;
  QTimer tick_;
  bool loaded_ = false;
  bool clicked_ = false;
  bool ended_ = false;
  std::chrono::steady_clock::time_point clickedAt_;
  QList<QPointer<QWidget>> answered_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = Env("GALVORA_BOX_FOLDER");
  if (folder.empty() || Env("GALVORA_BOX_COMMAND").empty()) {
    Say("GALVORA_BOX_FOLDER and GALVORA_BOX_COMMAND name the try-out folder and the command");
    return 2;
  }
  const tryout::TryOutPaths paths = tryout::PathsOf(folder);
  Script* script = nullptr;
  ProgramHooks hooks;
  hooks.starting = [&](frmMain& w) {
    // The title window closes at once: its seconds are no part of the test.
    w.SetSplashInterval(0);
    script = new Script(w, paths);
  };
  hooks.loaded = [&](frmMain&) { script->Loaded(); };
  return RunProgram(argc, argv, GALVORA_VERSION, hooks);
}
