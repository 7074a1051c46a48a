#include "program/ProgramServices.h"

#include <cstdlib>
#include <optional>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <iostream>
#include <string>

#include "graph/GraphServices.h"
#include "hardwareeditor/HardwareCommands.h"
#include "mainwindow/Startup.h"
#include "platform/Gpib.h"
#include "platform/ProgramEnd.h"
#include "platform/Timer.h"
#include "mainwindow/SessionStartup.h"
#include "mainwindow/frmMain.h"
#include "contexts/ProgramMainwindowWindows.h"
#include "program/ProgramComposition.h"
#include "program/ProgramOptions.h"
#include "platform/qt/EndingSignals.h"
#include "platform/qt/QtStartup.h"
#include "run/ExperimentRun.h"
#include "run/RunSeams.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/RunningExperiments.h"
#include "shared/TemperatureControl.h"
#include "shared/WindowRegistry.h"
#include "tryout/TryOut.h"
#include "session/SessionServices.h"

std::vector<app::RequiredService> ProgramRequiredServices() {
  return {
      app::Required<app::ProjectTreeService>(),        // the project window
      app::Required<app::RunService>(),                // run control
      app::Required<graph::GraphRedrawService>(),      // run control's graph update timer
      app::Required<run::LiveGraphWindows>(),          // run control's live graph windows
      app::Required<run::RunFraService>(),             // the analyser sequencer
      app::Required<graph::GraphDataService>(),        // historic graph loading
      app::Required<graph::GraphSetupService>(),       // the graph set-up dialog
      app::Required<hwedit::FraGpibService>(),         // the hardware editor's analyser calls
      app::Required<app::TemperatureControlService>(), // the chamber driver
      app::Required<app::ChamberService>(),            // the chamber driver at shut-down
  };
}

namespace {

template <class S, S* platform::Services::*Member>
bool PlatformServiceInstalled() {
  return app::CurrentSession().services.*Member != nullptr;
}

bool GpibBusInstalled() { return app::CurrentSession().services.gpibBus.load() != nullptr; }

std::unique_ptr<platform::Clock> ProgramClock(double timeScale) {
  if (timeScale == 1) return std::make_unique<platform::SystemClock>();
  return std::make_unique<platform::ScaledClock>(timeScale);
}

}  // namespace

std::vector<app::RequiredService> PlatformRequiredServices() {
  using platform::Services;
  return {
      {"platform::Ui", &PlatformServiceInstalled<platform::Ui, &Services::ui>},
      {"platform::Settings", &PlatformServiceInstalled<platform::Settings, &Services::settings>},
      {"platform::Clock", &PlatformServiceInstalled<platform::Clock, &Services::clock>},
      {"platform::Shell", &PlatformServiceInstalled<platform::Shell, &Services::shell>},
      {"platform::ErrorReport", &PlatformServiceInstalled<platform::ErrorReport, &Services::errorReport>},
      {"platform::TimerService", &PlatformServiceInstalled<platform::TimerService, &Services::timers>},
      {"platform::Serial", &PlatformServiceInstalled<platform::Serial, &Services::serial>},
      {"platform::gpib::GpibBus", &GpibBusInstalled},
  };
}

ProgramEnvironment::QtPrepared::QtPrepared() {
  platform::PrepareQtRuntimeDir();
  platform::InstallQtMessageFilter();
}

ProgramEnvironment::Dressed::Dressed(const char* version) { platform::DressProgramApplication(version); }

ProgramEnvironment::ProgramEnvironment(int& argc, char** argv, const char* version, double timeScale)
    : app_(argc, argv),
      dressed_(version),
      settings_(platform::IniSettings::DefaultPath()),
      timers_(timeScale),
      clock_(ProgramClock(timeScale)) {
  session_.services.Install(ui_, settings_, *clock_, shell_, errorReport_, timers_, serial_,
                            platform::gpib::SystemBus());
  session_.services.appTitle = "Galvora";
  ComposeProgramStates(session_);
  RegisterProgramWindows(app::Windows());
}

ProgramEnvironment::~ProgramEnvironment() {
  const platform::InDestructor inDestructor;
  // The runs go first, each with what it keeps (its analyser sequencer and
  // its timers), while the timers, dialogs and settings they use are still
  // in place; the rest of the session goes after, in the reverse of its
  // declared order, and the services last.
  Runs().RemoveAll();
}

namespace {

// A note of the try-out's in a box that does not hold the program up.
QMessageBox* NoteBox(QWidget* parent, const char* text, const char* name) {
  auto* box = new QMessageBox(QMessageBox::Information, "Galvora", QString::fromUtf8(text), QMessageBox::Ok, parent);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  return box;
}

}  // namespace

QMessageBox* ShowTryOutKept(QWidget* parent, const char* kept) {
  if (!kept || !*kept) return nullptr;
  QMessageBox* box = NoteBox(parent, kept, "msgTryOutKept");
  box->show();
  return box;
}

QMessageBox* ShowTryOutNote(QWidget* parent, platform::Settings& settings, const char* note) {
  if (!note || !*note) return nullptr;
  if (platform::EqualsNoCase(settings.Get(tryout::kNoteSection, tryout::kNoteShownKey), "False")) return nullptr;
  QMessageBox* box = NoteBox(parent, note, "msgTryOutNote");
  auto* off = new QCheckBox("Do not show this again");
  box->setCheckBox(off);
  QObject::connect(box, &QMessageBox::finished, box, [off, &settings] {
    if (off->isChecked()) settings.Set(tryout::kNoteSection, tryout::kNoteShownKey, "False");
  });
  box->show();
  return box;
}

int RunProgram(int argc, char** argv, const char* version, const ProgramHooks& hooks) {
  // Started by the try-out: its folder stays held while the program runs.
  tryout::KeepHandedLock();
  // The usage, the version and a missing display (none named, or one that
  // does not answer) are answered before anything of the program is made.
  const std::optional<int> ended = EndBeforeStart(std::vector<std::string>(argv + 1, argv + argc), version,
                                                  [](const char* name) { return std::getenv(name); }, std::cout,
                                                  std::cerr, platform::ConnectToDisplay);
  if (ended) return *ended;
  ProgramEnvironment environment(argc, argv, version, hooks.timeScale);
  platform::QtUi& ui = environment.Ui();
  // A logout or the try-out ending the program ends the event loop after
  // the shut-down (SetEndingHandler below), and the program returns from
  // here.
  platform::EndOnTerminationSignals();

  // Every service the program needs is in place before the main window
  // shows; start-up refuses, naming what is missing (also on the standard
  // error, as the trace is not written before the diagnostics window loads).
  int rc = 1;
  std::vector<app::RequiredService> required = PlatformRequiredServices();
  for (app::RequiredService& service : ProgramRequiredServices()) required.push_back(std::move(service));
  for (const std::string& name : app::MissingServices(required))
    std::cerr << "Galvora cannot start: no part of the program offers the service " << name << '\n';
  // Without a Ui the refusal goes to the standard error alone.
  const bool canAsk = app::CurrentSession().services.ui != nullptr;
  if (canAsk && mainwindow::RequiredServicesInstalled(required)) {
    rc = 0;
    frmMain w(ProgramMainwindowWindowsContext());
    // The display's loss (or a library's exit() from inside) ends the
    // program where it is, with nobody to answer and nothing drawn: the
    // runs end with their files complete, the chamber is released and the
    // settings written, and the process goes.
    platform::SetEventLoopLostHandler([&w] { w.EndWithoutEventLoop(); });
    ui.SetParentWindow(&w);
    ui.SetStatusHandler([&w](const std::string& text) { w.ShowStatus(text); });
    ui.SetProgressHandler([&w](int percent) { w.proProgress()->setValue(percent); });

    // The command line after the program name is one file path.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (hooks.starting) hooks.starting(w);
    if (w.MDIForm_Load(args)) {
      // An end begun during the start-up shows nothing more and enters no
      // main loop: the end's own work follows at once.
      if (!platform::ProgramIsEnding()) {
        ShowTryOutNote(&w, platform::settings(), std::getenv(tryout::kNoteVariable));
        ShowTryOutKept(&w, std::getenv(tryout::kKeptVariable));
        if (hooks.loaded) hooks.loaded(w);
      }
      // A termination signal or the session's end while the main loop runs
      // ends the program as File > Exit does, with nobody to answer.
      platform::SetEndingHandler([&w] { w.EndUnattended(); });
      rc = platform::ExecUnlessEnded();
      platform::SetEndingHandler(nullptr);
      // What is left of the program is its end's own work.
      platform::ProgramEndWorkFromHere();
      // However the loop ended (an end asked during the start-up, or while
      // the shut-down's questions were open), the runs end and the chamber
      // driver ends before the program does.
      w.EndUnattended();
    }
    platform::SetEventLoopLostHandler(nullptr);
    ui.SetStatusHandler(nullptr);
    ui.SetProgressHandler(nullptr);
    ui.SetParentWindow(nullptr);
  }
  return rc;
}
