// galvora-exit-mid-run: the program as galvora runs it, with a scripted
// user. galvora-try starts it in place of the program on the try-out's
// simulated units; it starts a run of the kind GALVORA_EXIT_RUN names from
// the project window's command, waits until the run records, and ends the
// program the way the File menu does, answering Yes to every question:
//   dc           the sample experiment without its analyser (the bench's
//                units, GPIB or Ethernet)
//   modal        the sample experiment, ended by the system while a modal
//                dialog (About) is open
//   messagebox   the sample experiment, ended by the system while the
//                message box of a second start of it is open
//   sweep        the temperature sweep sample, from the project window,
//                ended while its first point records
//   impedance    the sweep sample's schedule as a plain run (a copy of the
//                experiment without temperature control), ended while the
//                stand-alone analyser measures its impedance step
//   calibration  a calibration script from the calibration window (Tools >
//                Advanced Features > Calibration...), ended while its test
//                records (the Ethernet try-out: the station is there)
//   start        the sample experiment without its analyser on the GPIB
//                bench, ended while its start downloads the unit's
//                calibration tables (the first start of the session)
//   commandline  the sample experiment named on the program's command line
//                in place of the project (as a double-click on the file
//                starts it), ended while that run's start, inside the
//                start-up, downloads the unit's calibration tables
//   firstyield   no run: the main window is closed at the start-up's first
//                yield, before the main loop exists
//   idle         no run: the program is ended once its main window is up
//   firmware     a firmware upgrade from its window (Tools > Advanced
//                Features > Upgrade Firmware) to the boot monitor on the
//                pseudo-terminal GALVORA_EXIT_BOOT_MONITOR names (mapped to
//                COM 2), ended by the system while its files go
// GALVORA_EXIT_BY says how the program is ended once the run records:
// unset, by File > Exit; "signal", by a SIGTERM to the program (a logout,
// `kill`); "session", by the desktop session manager's end of the session
// (the Quit event it sends the application); "question", by File > Exit
// left unanswered at its first question, over which the program gets
// SIGTERM; "close", by the system closing the main window (its close
// button); "display", by the X server the program shows on being killed
// (GALVORA_EXIT_X_SERVER names its process; the script prints
// "exit-mid-run: ending the display at <ns>", the monotonic clock's time,
// as it kills it); "displayquestion", by File > Exit left unanswered at its
// first question, over which that X server is killed. Ended from outside,
// there is nobody to answer: every box, the
// shut-down's own questions too, counts as one the user did not ask for.
// It prints "exit-mid-run: recording <data file>" once the run records
// (for a start, "exit-mid-run: ending the start at <ns>" instead, the
// monotonic clock's time when the program's end began, and it lists in
// "exit-state.txt" in the try-out folder each calibration table file of
// the application-data folder as it was then: name, size, modification
// time)
// (for the impedance run also "exit-mid-run: measuring <impedance file>";
// for the upgrade "exit-mid-run: transferring <marshalling file>" once the
// window's progress has moved) and ends with the program's exit code.
// Once the program has been told to end, every message box it answers
// other than the shut-down's own questions (exit, save the project) is
// one the user did not ask for: it prints "exit-mid-run: the shut-down
// showed "<text>"" for each. Anything else it has to say goes to the
// standard error.
// GALVORA_EXIT_TIME_SCALE, when set, runs the program's clock, waits and
// timers that many times as fast as real time, for simulated units started
// on the same scale.
// GALVORA_EXIT_DISK_FULL, when set with a program ended from outside, fills
// the disk as the shut-down begins (its first trace line): from then on no
// file may grow past the size the run's data file has then, so the engine
// can write neither the run's last readings nor its summary, and drops
// them. The disk has room again once the shut-down comes to complete the
// file (the completion's trace line), which it then repairs.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ProgramEnd.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "calscripts/frmCalibScript.h"
#include "caltables/frmCalib.h"
#include "contexts/ProgramCaltablesWindows.h"
#include "experiment/Exp.h"
#include "experiment/SessionProject.h"
#include "firmware/frmProg.h"
#include "mainwindow/Shutdown.h"
#include "mainwindow/frmMain.h"
#include "platform/CurrentUi.h"
#include "platform/ServiceSet.h"
#include "platform/Settings.h"
#include "program/ProgramServices.h"
#include "projectwindow/ProjectCommands.h"
#include "contexts/ProgramRunContext.h"
#include "run/StartDialog.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/RunningExperiments.h"
#include "tryout/TryOut.h"

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "exit-mid-run: %s\n", text.c_str()); }

// Without the carriage returns the boxes do not show.
std::string Lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The questions the shut-down itself asks: whether to exit (with the runs
// counted) and whether to save the project first.
bool ShutdownQuestion(const std::string& text) {
  if (text == Lines(mainwindow::kExitQuestion) || text == Lines(mainwindow::kSaveBeforeExitQuestion)) return true;
  for (int running = 1; running <= kExperimentSlots; ++running)
    if (text == Lines(mainwindow::RunningExperimentsExitQuestion(running))) return true;
  return false;
}

// "exit-mid-run: <what> at <ns>" on the standard output, the monotonic
// clock's time now.
void PrintedWithTheTime(const char* what) {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("exit-mid-run: %s at %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

std::uintmax_t FileSize(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// The calibration script the user runs: channel 1 only measures, for ten
// minutes, and the script waits for that test's end.
const char* const kCalibrationScript[] = {"TEXT Channel 1 measures", "CHANNEL 1",  "CURRENT",
                                          "LEVEL 0",                 "CURRENTRANGE 5mA", "VOLTAGERANGE 10V",
                                          "RATE 10",                 "DURATION 600",     "RUN",
                                          "WAITFORTESTEND",          "TEXT Measured",    "END"};

// The firmware the user upgrades with: S-records of a 16-bit address
// (type 1) and the end record. The marshalling code is long enough that its
// transfer moves the progress meter many times.
std::string SRecords(int dataRecords) {
  auto hex = [](unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return std::string(b);
  };
  std::string text;
  for (int r = 0; r < dataRecords; ++r) {
    const unsigned address = 0x1000u + 16u * static_cast<unsigned>(r);
    std::vector<unsigned> bytes{2 + 16 + 1, address >> 8, address & 0xFFu};
    for (unsigned i = 0; i < 16; ++i) bytes.push_back((static_cast<unsigned>(r) + i) & 0xFFu);
    unsigned sum = 0;
    text += "S1";
    for (unsigned b : bytes) {
      sum += b;
      text += hex(b);
    }
    text += hex(~sum) + "\r\n";
  }
  return text + "S9030000FC\r\n";
}

class Script : public QObject {
 public:
  Script(frmMain& w, std::string kind, tryout::TryOutPaths paths)
      : QObject(&w), w_(w), kind_(std::move(kind)), paths_(std::move(paths)), begun_(std::chrono::steady_clock::now()) {
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
    // The upgrade's progress goes to the main window's meter.
    if (QProgressBar* meter = w_.proProgress())
      connect(meter, &QProgressBar::valueChanged, this, [this](int percent) {
        if (percent > 0) progressed_ = true;
      });
    tick_.start(100);
  }

 private:
  enum class State { StartUp, Start, Recording, Measuring, Modal, MessageBox, Upgrade, Transferring, Exit, Done };

 public:
  // The main window has loaded: the user goes on (the start-up's own run
  // and end are all the command line's and the first yield's cases try).
  void Loaded() {
    if (kind_ != "commandline" && kind_ != "firstyield") state_ = State::Start;
  }
  // The main window is closed at the start-up's first yield: the first
  // events handed on are there.
  void CloseAtTheFirstYield() {
    QTimer::singleShot(0, &w_, [this] {
      Say("closing at the start-up's first yield");
      state_ = State::Done;
      EndAsked();
      w_.close();
    });
  }

 private:
  // Answers an open message box: Yes where offered, else its default. A
  // box that came up after the program was told to end, other than the
  // shut-down's own questions, is one the user did not ask for: it is named
  // on the standard output.
  void AnswerMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const std::string text = box->text().toStdString();
    // The user is away from the exit question when the session ends: the
    // program gets SIGTERM over it, unanswered (or its display goes).
    const bool overQuestion = by_ == "question" || by_ == "displayquestion";
    if (overQuestion && endAsked_ && !signalledOverQuestion_ && ShutdownQuestion(Lines(text))) {
      signalledOverQuestion_ = true;
      openAtEnd_ = box;
      if (by_ == "displayquestion") {
        Say("ending the display over \"" + text + "\"");
        EndTheDisplay();
        return;
      }
      Say("ending the program with SIGTERM over \"" + text + "\"");
      ::kill(::getpid(), SIGTERM);
      return;
    }
    Say("answered \"" + text + "\"");
    // What the shut-down shows is what opens once the program's end has
    // begun: a box the running command showed of its own before that (a
    // sweep's analyser that overran its time on a slow machine) is no part
    // of the end.
    if (endAsked_ && platform::ProgramIsEnding() && box != openAtEnd_ &&
        (EndedFromOutside() || !ShutdownQuestion(Lines(text)))) {
      std::printf("exit-mid-run: the shut-down showed \"%s\"\n", text.c_str());
      std::fflush(stdout);
    }
    QAbstractButton* b = box->button(QMessageBox::Yes);
    // The upgrade's preparation checklist goes on with OK.
    if (!b) b = box->button(QMessageBox::Ok);
    if (!b) b = box->defaultButton();
    if (!b && !box->buttons().isEmpty()) b = box->buttons().front();
    if (b) b->click();
  }

  // Once the end has begun (a signal is its beginning), the start it
  // interrupted counts no run: one that does went on after the end.
  void NoteAStartThatWentOn() {
    const bool ending = by_ == "signal" ? endAsked_ : platform::ProgramIsEnding();
    if (wentOn_ || !ending || Runs().RunningCount() == 0) return;
    wentOn_ = true;
    std::printf("exit-mid-run: the start went on after the end\n");
    std::fflush(stdout);
  }

  // Ended by a signal or the session with nobody to answer from the start.
  bool EndedFromOutside() const { return by_ == "signal" || by_ == "session" || by_ == "display"; }

  // The program is told to end (File > Exit, or the system closing the
  // main window); a message box open at that moment is the user's own.
  void EndAsked() {
    endAsked_ = true;
    openAtEnd_ = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  }

  void Tick() {
    // The box of a second start stays open until the system asks to close.
    if (state_ != State::MessageBox) AnswerMessageBox();
    // The run named on the command line starts inside the start-up.
    if (state_ == State::StartUp && kind_ == "commandline") state_ = State::Recording;
    if (kind_ == "commandline") NoteAStartThatWentOn();
    if (std::chrono::steady_clock::now() - begun_ > std::chrono::seconds(90)) {
      Say("gave up waiting in state " + std::to_string(static_cast<int>(state_)));
      tick_.stop();
      std::_Exit(3);
    }
    switch (state_) {
      case State::StartUp: CancelOtherDialog(); break;
      case State::Start: Start(); break;
      case State::Recording: WaitForRecording(); break;
      case State::Measuring: WaitForImpedance(); break;
      case State::Modal: CloseOverModalDialog(); break;
      case State::MessageBox: CloseOverMessageBox(); break;
      case State::Upgrade: SendUpgrade(); break;
      case State::Transferring: CloseOverTransfer(); break;
      case State::Exit: Exit(); break;
      case State::Done: CancelOtherDialog(); break;
    }
  }

  void Start() {
    if (QApplication::activeModalWidget()) return;
    if (kind_ == "idle") {
      state_ = State::Exit;
      return;
    }
    state_ = kind_ == "firmware" ? State::Upgrade : State::Recording;
    // Triggered from the event loop, as a click is: a calibration script
    // and a start run their waits inside it.
    QTimer::singleShot(0, &w_, [this] {
      if (kind_ == "calibration") StartCalibrationScript();
      else if (kind_ == "firmware") OpenFirmwareWindow();
      else if (kind_ == "sweep") RunFromTheProject(paths_.sweepExperiment);
      else if (kind_ == "impedance") RunFromTheProject(ImpedanceExperiment());
      else if (kind_ == "dc" || kind_ == "start") RunFromTheProject(DcExperiment());
      else RunFromTheProject(paths_.experiment);
    });
  }

  // As Run Selected Experiment in the project window runs it.
  static void RunFromTheProject(const std::string& experiment) {
    if (experiment.empty()) std::_Exit(5);
    projectwindow::RunExperimentFile(experiment,
                                     {Runs(), app::Service<app::RunService>(), run::MainWindowStartControls(), app::Windows(),
                                      Project(), platform::ui()});
  }

  // The sweep sample's experiment saved without its temperature control
  // beside it, as the user would in the experiment editor.
  std::string ImpedanceExperiment() const {
    ExperimentClass e;
    const std::string path = (std::filesystem::path(paths_.experiment).parent_path() / "Impedance run.exp").string();
    if (!e.Load(platform::ui(), paths_.sweepExperiment)) {
      Say("the sweep sample did not load");
      return {};
    }
    e.SetUsingTemperatureControl(0);
    if (!e.Save(platform::ui(), path)) {
      Say("the impedance run could not be saved");
      return {};
    }
    return path;
  }

  // The sample experiment saved without the analyser it holds in the GPIB
  // bench, as the user would in the experiment editor: its run measures no
  // impedance, so the program initialises no analyser for it (settle waits
  // of seconds in real time).
  std::string DcExperiment() const {
    ExperimentClass e;
    const std::string path = (std::filesystem::path(paths_.experiment).parent_path() / "DC run.exp").string();
    if (!e.Load(platform::ui(), paths_.experiment)) {
      Say("the sample experiment did not load");
      return {};
    }
    for (int i = 0; i < e.FraCount(); ++i) e.FraAt(i).Copy(FraClass{});
    e.SetFraCount(0);
    if (!e.Save(platform::ui(), path)) {
      Say("the DC run could not be saved");
      return {};
    }
    return path;
  }

  // Tools > Advanced Features > Calibration...: the first unit, the script,
  // a serial and its log folder, automatic, then Start.
  void StartCalibrationScript() {
    const std::filesystem::path folder = std::filesystem::path(paths_.folder) / "calibration";
    std::filesystem::create_directories(folder);
    const std::string script = (folder / "measure.txt").string();
    {
      std::ofstream f(script, std::ios::binary);
      for (const char* line : kCalibrationScript) f << line << "\r\n";
    }
    QAction* cal = w_.findChild<QAction*>("mnuCal");
    if (cal) cal->trigger();
    frmCalib* window = frmCalib::Instance(ProgramCaltablesWindowsContext());
    auto* controls = window ? window->findChild<frmCalibScript*>() : nullptr;
    if (!controls) {
      Say("no calibration window with its script controls");
      std::_Exit(5);
    }
    controls->txtScript->setText(QString::fromStdString(script));
    controls->txtSerial->setText("A1");
    controls->txtSerialPath->setText(QString::fromStdString(folder.string()));
    controls->optAuto->setChecked(true);
    controls->btnStart->click();
  }

  // The seven firmware files, COM 2 mapped to the boot monitor in the
  // settings' [Ports], then Tools > Advanced Features > Upgrade Firmware,
  // which opens its window modally: the script goes on in its loop.
  void OpenFirmwareWindow() {
    const char* monitor = std::getenv("GALVORA_EXIT_BOOT_MONITOR");
    if (!monitor || !*monitor) {
      Say("GALVORA_EXIT_BOOT_MONITOR names no boot monitor");
      std::_Exit(5);
    }
    const std::filesystem::path folder = std::filesystem::path(paths_.folder) / "firmware";
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& text) {
      std::ofstream f(folder / name, std::ios::binary);
      f << text;
    };
    write("marsh.s19", SRecords(400));
    for (const char* base : {"main", "tmp", "op"}) {
      write(std::string(base) + ".mpm", SRecords(4));
      write(std::string(base) + ".mdm", SRecords(4));
    }
    firmwareFolder_ = folder.string();
    platform::settings().Set("Ports", "COM2", monitor);
    QAction* prog = w_.findChild<QAction*>("mnuProg");
    if (!prog) {
      Say("no Upgrade Firmware");
      std::_Exit(5);
    }
    prog->trigger();
  }

  // The upgrade window is open: its files and COM 2, then Send Upgrade.
  void SendUpgrade() {
    auto* window = qobject_cast<frmProg*>(QApplication::activeModalWidget());
    if (!window || !window->isVisible()) return;
    window->TxtMarshallingCode->setText(QString::fromStdString(firmwareFolder_ + "/marsh.s19"));
    window->TxtChannelCode->setText(QString::fromStdString(firmwareFolder_ + "/main"));
    window->TxtTmpChannelCode->setText(QString::fromStdString(firmwareFolder_ + "/tmp"));
    window->TxtOpChannelCode->setText(QString::fromStdString(firmwareFolder_ + "/op"));
    window->OptionCom[1]->setChecked(true);
    // Only the upgrade's own progress counts from here.
    progressed_ = false;
    state_ = State::Transferring;
    // Clicked from the event loop: the upgrade runs its waits inside it.
    QTimer::singleShot(0, window->cmdProgram, &QPushButton::click);
  }

  // The upgrade's progress has moved: the boot monitor receives the
  // marshalling code. The system asks the main window to close over the
  // upgrade window.
  void CloseOverTransfer() {
    auto* window = qobject_cast<frmProg*>(QApplication::activeModalWidget());
    if (!progressed_ || !window || !window->Busy()) return;
    std::printf("exit-mid-run: transferring %s/marsh.s19\n", firmwareFolder_.c_str());
    std::fflush(stdout);
    Say("closing over the firmware upgrade");
    state_ = State::Done;
    EndFromTheSystem();
  }

  // A run's data file holds readings (for a calibration script, its test's).
  void WaitForRecording() {
    if (kind_ == "start" || kind_ == "commandline") {
      WaitForCalibrationDownload();
      return;
    }
    if (kind_ == "calibration" && !Runs().CalibrationRunInProgress) return;
    int slot = 0;
    while (slot < kExperimentSlots && !Runs().SlotInUse(slot)) ++slot;
    if (slot == kExperimentSlots) return;
    const std::string dat = Runs().DataFile(slot);
    // The impedance run is ended in its impedance step, ahead of the
    // readings its charge records.
    if (kind_ == "impedance") {
      if (FileSize(dat) == 0) return;
      fraSize_ = FileSize(paths_.sweepFraFile);
      state_ = State::Measuring;
      return;
    }
    // The run is ended as soon as its file has grown past what its first
    // write held: readings are coming in (the sweep's rest records slowly).
    if (datHeader_ == 0) datHeader_ = FileSize(dat);
    if (datHeader_ == 0 || FileSize(dat) <= datHeader_) return;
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
    if (kind_ == "messagebox") {
      state_ = State::MessageBox;
      // A second start of the running experiment: its channels are taken,
      // and a box says so.
      QTimer::singleShot(0, &w_, [this] { RunFromTheProject(paths_.experiment); });
      return;
    }
    if (diskFull_) FillTheDiskAsTheShutDownBegins(dat);
    state_ = State::Exit;
  }

  // The start downloads the unit's calibration tables, as its status text
  // says: the program is ended.
  void WaitForCalibrationDownload() {
    bool downloading = false;
    for (const QLabel* label : w_.findChildren<QLabel*>())
      downloading = downloading || label->text() == "Downloading calibration...";
    if (!downloading) return;
    ListCalibrationFilesAsTheEndBegins();
    state_ = State::Exit;
  }

  // As the program's end begins (its trace says so once the questions are
  // answered, or once the program has seen the signal): the calibration
  // table files as they are then, and the time.
  void ListCalibrationFilesAsTheEndBegins() {
    platform::Services& set = platform::CurrentServices();
    auto previous = set.TraceSink();
    set.SetTraceSink([this, previous](const std::string& line) {
      if (line.rfind("The program is ending", 0) == 0) ListCalibrationFiles();
      if (previous) previous(line);
    });
  }
  void ListCalibrationFiles() {
    std::ofstream state(std::filesystem::path(paths_.folder) / "exit-state.txt");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(paths_.dataHome) / "Galvora", ec)) {
      const std::string name = e.path().filename().string();
      struct stat st {};
      if (name.find("_cal.") == std::string::npos || ::stat(e.path().c_str(), &st) != 0) continue;
      state << name << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
    }
    PrintedWithTheTime("ending the start");
  }

  // The shut-down's trace says when it begins and when it completes a data
  // file: the disk is full between the two (no file grows past the data
  // file's size at the beginning).
  void FillTheDiskAsTheShutDownBegins(const std::string& dat) {
    platform::Services& set = platform::CurrentServices();
    auto previous = set.TraceSink();
    set.SetTraceSink([this, previous, dat](const std::string& line) {
      if (line.rfind("Ending without questions", 0) == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &roomy_);
        rlimit full = roomy_;
        full.rlim_cur = FileSize(dat);
        ::setrlimit(RLIMIT_FSIZE, &full);
        Say("the disk is full: no file grows past " + std::to_string(full.rlim_cur) + " bytes");
      } else if (line.rfind("Completing data file", 0) == 0) {
        ::setrlimit(RLIMIT_FSIZE, &roomy_);
        Say("the disk has room again");
      }
      if (previous) previous(line);
    });
  }

  // The impedance data file has grown past what it held at the run's
  // start: the analyser measures.
  void WaitForImpedance() {
    if (FileSize(paths_.sweepFraFile) <= fraSize_) return;
    std::printf("exit-mid-run: recording %s\n", Runs().DataFile(0).c_str());
    std::printf("exit-mid-run: measuring %s\n", paths_.sweepFraFile.c_str());
    std::fflush(stdout);
    state_ = State::Exit;
  }

  // The system asks the main window to close (logging off) while a modal
  // dialog is open.
  void CloseOverModalDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox*>(dialog)) return;
    Say(std::string("closing over the modal dialog \"") + dialog->windowTitle().toStdString() + "\"");
    state_ = State::Done;
    EndFromTheSystem();
  }

  // The same over an open message box: the shut-down's own questions come
  // over it and are answered.
  void CloseOverMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    Say("closing over the message box \"" + box->text().toStdString() + "\"");
    state_ = State::Done;
    EndFromTheSystem();
  }

  // The system ends the program: it asks the main window to close
  // (logging off), or, when GALVORA_EXIT_BY says so, sends the program
  // SIGTERM.
  void EndFromTheSystem() {
    if (by_ == "display") {
      EndTheDisplay();
      return;
    }
    if (by_ == "signal") {
      Say("ending the program with SIGTERM");
      EndAsked();
      ::kill(::getpid(), SIGTERM);
      return;
    }
    QTimer::singleShot(0, &w_, [this] {
      EndAsked();
      w_.close();
    });
  }

  // The X server the program shows on is killed, as one that crashes or
  // a remote session that drops goes.
  void EndTheDisplay() {
    const char* server = std::getenv("GALVORA_EXIT_X_SERVER");
    const long pid = server ? std::atol(server) : 0;
    if (pid <= 0) {
      Say("GALVORA_EXIT_X_SERVER names no X server");
      std::_Exit(5);
    }
    EndAsked();
    PrintedWithTheTime("ending the display");
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  // A dialog the start-up shows (the tip of the day) or the shut-down opens
  // is cancelled, as the user would close it.
  static void CancelOtherDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The upgrade window stays as the shut-down finds it.
    if (!dialog || qobject_cast<QMessageBox*>(dialog) || qobject_cast<frmProg*>(dialog)) return;
    Say("cancelled the dialog \"" + dialog->windowTitle().toStdString() + "\"");
    dialog->reject();
  }

  void Exit() {
    state_ = State::Done;
    if (by_ == "signal" || by_ == "close" || by_ == "display") {
      EndFromTheSystem();
      return;
    }
    if (by_ == "session") {
      // The session manager's end of the session reaches the application
      // as a Quit event, sent from the event loop.
      Say("ending the session");
      QTimer::singleShot(0, &w_, [this] {
        EndAsked();
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
      });
      return;
    }
    QAction* exit = w_.findChild<QAction*>("mnuExit");
    if (!exit) {
      Say("no File > Exit");
      std::_Exit(4);
    }
    // Triggered from the event loop, as a click on the menu item is.
    QTimer::singleShot(0, exit, [this, exit] {
      EndAsked();
      exit->trigger();
    });
  }

  frmMain& w_;
  std::string kind_;
  // How the program is ended: "" (File > Exit), "signal" or "session".
  std::string by_ = std::getenv("GALVORA_EXIT_BY") ? std::getenv("GALVORA_EXIT_BY") : "";
  bool diskFull_ = std::getenv("GALVORA_EXIT_DISK_FULL") != nullptr;
  rlimit roomy_{};
  tryout::TryOutPaths paths_;
  std::chrono::steady_clock::time_point begun_;
  QTimer tick_;
  State state_ = State::StartUp;
  std::uintmax_t fraSize_ = 0;
  std::uintmax_t datHeader_ = 0;
  std::string firmwareFolder_;
  bool progressed_ = false;
  bool endAsked_ = false;
  bool signalledOverQuestion_ = false;
  bool wentOn_ = false;
  QPointer<QMessageBox> openAtEnd_;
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
  if (const char* scale = std::getenv("GALVORA_EXIT_TIME_SCALE")) {
    hooks.timeScale = std::atof(scale);
    if (!(hooks.timeScale > 0)) {
      Say(std::string("GALVORA_EXIT_TIME_SCALE \"") + scale + "\" is no time scale");
      return 2;
    }
  }
  hooks.starting = [&](frmMain& w) {
    // The title window closes at once: its seconds are the same on every
    // start and no part of what the script tries.
    w.SetSplashInterval(0);
    script = new Script(w, kind, paths);
    if (std::string(kind) == "firstyield") script->CloseAtTheFirstYield();
  };
  hooks.loaded = [&](frmMain&) { script->Loaded(); };
  // The experiment named on the command line in place of the project.
  std::vector<char*> args(argv, argv + argc);
  std::string experiment = paths.experiment;
  if (std::string(kind) == "commandline" && args.size() >= 2) args[1] = experiment.data();
  return RunProgram(static_cast<int>(args.size()), args.data(), GALVORA_VERSION, hooks);
}
