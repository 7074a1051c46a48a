#include "run/frmExpRunning.h"

#include <exception>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "graph/GraphDisplay.h"
#include "graph/GraphServices.h"
#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"
#include "platform/Timer.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "run/ActiveXMap.h"
#include "run/Booking.h"
#include "run/CalibrationCheck.h"
#include "run/RunEngine.h"
#include "run/RunRules.h"
#include "run/RunSeams.h"
#include "run/ScheduleLoading.h"
#include "run/TransmitSchedules.h"
#include "run/Validation.h"
#include "run/frmTimers.h"
#include "shared/Backup.h"
#include "shared/FrameServices.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentCommand.h"
#include "shared/StatusGridService.h"
#include "shared/WindowRegistry.h"
#include "session/SessionStatusGrid.h"
#include "platform/Clock.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

const char* const kModule = "frmExpRunning";

// Runs one step of an operation that goes on after a failed step: the
// failure is traced and the operation carries on. The program's end is no
// failure: the operation gives up with it.
void Attempt(const char* procedure, const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::ProgramEnding&) {
    throw;
  } catch (const std::exception& e) {
    DbgBox(std::string(kModule) + "." + procedure + " : " + e.what());
  } catch (...) {
    DbgBox(std::string(kModule) + "." + procedure + " : unexpected error");
  }
}

bool AnyImpedanceSteps(ExperimentClass& experiment) {
  for (int u = 0; u < SystemClass::kUnitSlots; ++u)
    for (int m = 0; m < UnitClass::kMainChannels; ++m)
      if (experiment.UnitAt(u).MainChannelAt(m).HasImpedanceSteps()) return true;
  return false;
}

}  // namespace

namespace run {

RunSteps DefaultRunSteps() {
  RunSteps s;
  s.loadSchedules = [](frmExpRunning& r) { return LoadSchedulesIntoExperimentChannels(r); };
  s.validateExperiment = [](frmExpRunning& r) { return ValidateExperiment(r); };
  s.validateSchedule = [](frmExpRunning& r, ScheduleClass& sc) { return ValidateSchedule(r, sc); };
  s.checkBeforeFiles = [](frmExpRunning& r) { return CheckBeforeRunFiles(r); };
  s.programMap = [](frmExpRunning& r) { return ProgramActiveXMap(r); };
  s.checkCalibration = [](frmExpRunning& r) { CheckUnitsAreCalibrated(r); };
  s.book = [](frmExpRunning& r) { ProgramSystemClass(r); };
  s.transmit = [](frmExpRunning& r) { return TransmitSchedules(r); };
  s.release = [](frmExpRunning& r) { RemoveExperimentFromSystem(r); };
  return s;
}

}  // namespace run

// What a live graph window reads of its run. The run holds it and drops it
// when it goes, so a window never reaches a run that has gone.
class frmExpRunning::GraphLink : public graph::GraphRun {
 public:
  explicit GraphLink(frmExpRunning& run) : run_(run) {}
  ExperimentClass& ExperimentBeingRun() override { return run_.ExperimentBeingRun(); }
  int16_t MySlotNumber() const override { return run_.MySlotNumber(); }
  bool HasRealTimeGraph() const override { return run_.HasRealTimeGraph(); }
  void SetHasRealTimeGraph(bool v) override { run_.SetHasRealTimeGraph(v); }
  bool HasRealTimeGraph2() const override { return run_.HasRealTimeGraph2(); }
  void SetHasRealTimeGraph2(bool v) override { run_.SetHasRealTimeGraph2(v); }
  bool HasExtraImpedanceGraph() const override { return run_.HasExtraImpedanceGraph(); }
  void SetHasExtraImpedanceGraph(bool v) override { run_.SetHasExtraImpedanceGraph(v); }
  std::string RecordedDataFile() const override { return run_.PlaceOf(run_.experiment_.DataFile(), run_.dataPlace_); }
  std::string RecordedFraFile() const override { return run_.FraFile(); }

 private:
  frmExpRunning& run_;
};

frmExpRunning::frmExpRunning(const run::RunContext& context)
    : context_(context), experiment_(context.project), link_(std::make_shared<GraphLink>(*this)) {}

frmExpRunning::~frmExpRunning() {
  const platform::InDestructor inDestructor;
  // The windows' handle on the run expires first; then the graphs the run
  // keeps itself (window-less ones) go.
  link_.reset();
}

// ---- Start -------------------------------------------------------------------

bool frmExpRunning::StartExperiment(const std::string& sFilename, const std::string& namesFolder) {
  struct Starting {
    bool& flag;
    explicit Starting(bool& f) : flag(f) { flag = true; }
    ~Starting() {
      const platform::InDestructor inDestructor;
      flag = false;
    }
  } starting(starting_);
  experimentFile_ = sFilename;
  calibrationRun_ = context_.runs.CalibrationRunInProgress;
  for (const char* line : {"  ", "*********************************************",
                           "*             Experiment Start              *",
                           "*********************************************"})
    DbgBox(line);

  ProjectClass& project = context_.project;
  const std::string projectFile = TrimString(project.LastSaveLocation());
  {
    // A project file another program changed since, which the user keeps,
    // ends the start here: nothing is loaded, booked or sent.
    ProjectClass::SaveCommand save(project);
    if (!projectFile.empty()) Attempt("StartExperiment", [&] { project.Save(projectFile); });
    if (save.Kept()) {
      DbgBox("Experiment start ended: the project file was kept as another program saved it");
      return false;
    }
  }
  if (project.BackupBeforeExp()) Attempt("StartExperiment", [&] { PerformBackUp(context_.ui(), context_.clock(), project); });

  if (!experiment_.Load(context_.ui(), sFilename)) {
    Exit(run::StartExit::Load);
    return false;
  }
  if (!namesFolder.empty()) experiment_.SetNamesFolder(namesFolder);
  try {
    return StartLoaded(sFilename);
  } catch (const platform::ProgramEnding&) {
    // The program's end came while the start waited: the end has completed
    // what the run had written, and the start gives up without a command
    // or a write more, leaving its files as the end left them.
    DbgBox("The start of the experiment in slot " + std::to_string(slot_) + " gives up: the program is ending");
    throw;
  } catch (const platform::AppError& e) {
    platform::errorReport().Report({kModule, "StartExperiment", e.Number(), e.what()});
  } catch (const std::exception& e) {
    platform::errorReport().Report({kModule, "StartExperiment", 0, e.what()});
  }
  // An error raised by a step after the load ends the start like any of
  // its failures: nothing the start set up stays behind.
  context_.ui().SetProgress(0);
  EndRun();
  return false;
}

bool frmExpRunning::Exit(run::StartExit exit, const std::string& message) {
  const run::StartExitReport r = run::ReportOf(exit);
  if (!r.trace.empty()) DbgBox(r.trace);
  const std::string text = message.empty() ? r.message : message;
  if (!text.empty()) context_.ui().MsgBox(text, MsgButtons::OK, r.icon);
  if (r.status) context_.ui().SetStatusText(r.status);
  if (r.resetProgress) context_.ui().SetProgress(0);
  if (r.tidyUp) EndRun();
  return false;
}

bool frmExpRunning::GoesOn() {
  if (finished_) return false;
  if (stopping_) return Exit(run::StartExit::Stopped);
  return true;
}

bool frmExpRunning::StartLoaded(const std::string& sFilename) {
  platform::Ui& ui = context_.ui();
  SystemClass& system = context_.system;
  experiment_.SetUniqueName("Exp" + std::to_string(slot_));
  experiment_.CheckForSystemHardwareChanges(system, ui);
  maps_ = run::BuildRunMaps(experiment_, system);

  ui.SetStatusText(" Loading schedules...");
  const bool schedulesLoaded = steps.loadSchedules(*this);
  ui.SetStatusText("");
  if (!schedulesLoaded) return Exit(run::StartExit::Schedules);

  ui.SetStatusText(" Validating experiment");
  const bool valid = steps.validateExperiment(*this);
  ui.SetStatusText("");
  if (!valid) return Exit(run::StartExit::Validation);
  if (!GoesOn()) return false;
  SettleFilePlaces();

  ui.SetStatusText(" Validating schedules...");
  if (!ValidateChannelSchedules()) return false;
  ui.SetStatusText("");
  if (!GoesOn()) return false;
  // Past its checks the run is one of the program's runs: counted, listed,
  // reached by the engine's events and the analysers' timers.
  context_.runs.Admit(slot_);
  return StartAdmitted(sFilename);
}

bool frmExpRunning::StartAdmitted(const std::string& sFilename) {
  platform::Ui& ui = context_.ui();
  SystemClass& system = context_.system;
  // The analysers' start makes the .fra of GPIB mode once it has made the
  // last check; the engine makes the .dat right after it.
  if (system.CommsMode() == 1 && !context_.fra().InitialiseFRAs(*this))
    return Exit(filesRefused_ ? run::StartExit::Validation : run::StartExit::Analysers);
  if (!ReadyToMakeFiles()) return Exit(run::StartExit::Validation);
  if (!GoesOn()) return false;

  if (!steps.programMap(*this)) return Exit(run::StartExit::EngineMap);
  if (!GoesOn()) return false;

  if (!calibrationRun_) steps.checkCalibration(*this);
  if (!GoesOn()) return false;
  steps.book(*this);
  OpenLiveGraphs();
  if (!GoesOn()) return false;

  ui.SetStatusText(" Transmitting schedules...");
  const bool transmitted = steps.transmit(*this);
  ui.SetStatusText("");
  // A stop during the transmission ends it before its next send: no
  // failure to report.
  if (!transmitted) return Exit(stopping_ ? run::StartExit::Stopped : run::StartExit::Transmission);

  steps.book(*this);
  if (!GoesOn() || !StartEngineExperiment() || !GoesOn()) return false;

  ui.SetStatusText(" Starting channels...");
  const bool triggered = TriggerChannels();
  ui.SetStatusText("");
  if (!triggered) return Exit(run::StartExit::Trigger);
  // An engine event handled in one of the start's yields (an emergency
  // stop, a command that failed) may have ended the run already.
  if (finished_) return false;

  caption_ = TrimToFile(TrimString(experiment_.LastSaveLocation())) + " - Running";
  context_.runs.RunStarted();
  counted_ = true;
  FileRunInProject(sFilename);

  ShowStartedRun(ui);
  return true;
}

// Validates the schedule of every configured channel that has one; at the
// first that fails, the start exits (false).
bool frmExpRunning::ValidateChannelSchedules() {
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment_.UnitAt(u);
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = unit.MainChannelAt(c);
      const std::string schedule = TrimString(ch.ScheduleFilename());
      if (!ch.Configured() || schedule.empty()) continue;
      DbgBox("Unit " + std::to_string(u) + " : Channel " + std::to_string(c) + " is running '" + schedule + "'");
      experiment_.SetUnitIndex(static_cast<int16_t>(u));
      if (!steps.validateSchedule(*this, ch.Schedule())) {
        DbgBox("Schedule for channel " + std::to_string(c + 1) + " failed to validate");
        return Exit(run::StartExit::Schedule, run::InvalidScheduleMessage(c, unit.Name(), unit.GpibAddress()));
      }
    }
  }
  return true;
}

// The windows of a run that has started: the status grid, the arranged
// windows and the live graphs' redraw timer.
void frmExpRunning::ShowStartedRun(platform::Ui& ui) {
  if (!calibrationRun_) {
    if (!app::StatusGridLoaded())
      context_.windows.Show("frmOverAll");
    else if (context_.runs.RunningCount() <= 1)
      app::StatusGrid().DrawGrid();
  }
  if (context_.graphs.AutoArrange) {
    // Three times, half a second apart, while the new windows settle.
    auto& windows = context_.graphWindows();
    for (int i = 0; i < 3; ++i) {
      if (i > 0) platform::WaitDelay(500);
      windows.ArrangeWindows();
    }
  }
  context_.redraw().SetGraphUpdateTimerEnabled(true);
  ui.SetStatusText("");
}

void frmExpRunning::FileRunInProject(const std::string& sFilename) {
  ProjectClass& project = context_.project;
  const std::string parent = run::ParentExperimentFile(sFilename, filedUnder_);
  // A calibration run records into the calibration copies' folder: the
  // project's next data file keeps the folder it had.
  if (!calibrationRun_) {
    project.SetDataDefaultFileName(DataFile());
    std::string data = DataFile();
    project.AddFile(data, parent, false, false, "Galvora_Data");
  }
  if (AnyImpedanceSteps(experiment_)) {
    std::string fra = FraFile();
    project.AddFile(fra, parent, false, false, "Galvora_Fra");
  }
  if (context_.projectWindows.IsLoaded(ProjectWindow::Project)) context_.projectTree().RefreshProject();
}

void frmExpRunning::OpenLiveGraphs() {
  if (!context_.graphs.ShowNewGraph || calibrationRun_) {
    has_ = {false, false, false};
    return;
  }
  platform::Ui& ui = context_.ui();
  ui.SetStatusText(" Starting graphs...");
  ui.DoEvents();
  const bool wanted[3] = {true, context_.graphs.ShowSecondGraph,
                         context_.graphs.ShowThirdGraph && AnyImpedanceSteps(experiment_)};
  for (int kind = 0; kind < 3; ++kind) {
    has_[kind] = false;
    if (!wanted[kind]) continue;
    has_[kind] = true;
    if (kind == 0) DbgBox("Creating a new real time graph");
    auto& windows = context_.graphWindows();
    graphs_[kind] = windows.NewGraphWindow(kept_[kind], context_.graph);
    auto g = graphs_[kind].lock();
    if (!g) {
      has_[kind] = false;
      continue;
    }
    g->OpenForRun(link_, static_cast<int16_t>(kind));
    windows.ShowGraphWindow(*g);
    g->PrepareChart();
  }
}

bool frmExpRunning::StartEngineExperiment() {
  DbgBox("StartDataTransfer");
  try {
    context_.engine.Engine(context_.commands).StartExperiment(slot_);
    engineStarted_ = true;
  } catch (const std::exception& e) {
    DbgBox(std::string("StartDataTransfer failed : ") + e.what());
    return Exit(run::StartExit::EngineStart, run::ReportOf(run::StartExit::EngineStart).message + "\r\n\r\n" +
                                                 e.what());
  }
  run::ProgramTimers& timers = context_.timers;
  timers.ArmExpStartWatchdog();
  context_.ui().DoEvents();
  if (timers.AntiLockExpStartTimedOut) {
    timers.DisarmExpStartWatchdog();
    return Exit(run::StartExit::EngineStart);
  }
  timers.DisarmExpStartWatchdog();
  for (int kind = 0; kind < 3; ++kind) {
    if (!has_[kind]) continue;
    DbgBox("StartRealTimeGraph");
    if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->StartRealTimeGraph();
  }
  return true;
}

void frmExpRunning::ConvertRealTimeGraphsToHistoric() {
  DbgBox("Converting Real-time graph to historic");
  static constexpr const char* kNone[] = {"No real-time graph found to convert to historic",
                                          "No second real-time graph found to convert to historic",
                                          "No extra impedance real-time graph found to convert to historic"};
  for (int kind = 0; kind < 3; ++kind) {
    if (!has_[kind]) {
      DbgBox(kNone[kind]);
      continue;
    }
    Attempt("ConvertRealTimeGraphsToHistoric", [&] {
      if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->DrawHistoricFromRealTime();
    });
  }
}

// ---- Trigger and stop ----------------------------------------------------------

bool frmExpRunning::TriggerChannels() {
  DbgBox("Triggering channel(s)");
  // From here a stop sends the channels' stop commands.
  triggerSent_ = true;
  // The units started so far, with the string that started each.
  std::vector<std::pair<int, std::string>> triggered;
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    // A stop handled in an earlier unit's wait has sent every unit its
    // stop: no unit is started after it.
    if (stopping_) break;
    UnitClass& unit = experiment_.UnitAt(u);
    const std::string s = run::TriggerString(unit);
    if (s.empty()) continue;
    const int instrument = SystemUnit(u);
    std::string reply;
    const bool sent = instrument >= 0 && SendInstrumentCommand(context_.commands, s, reply, static_cast<int16_t>(instrument));
    if (!sent) {
      if (instrument < 0) DbgBox("No unit of the hardware list for " + TrimString(unit.Name()));
      // Channels already started must not run while nothing records them.
      for (const auto& [done, started] : triggered) {
        std::string stopReply;
        std::string error = "noerror";
        DbgBox("Sending channel stop commands to unit " + std::to_string(done));
        if (!SendInstrumentCommand(context_.commands, run::StopStringFor(started), stopReply, static_cast<int16_t>(done), &error))
          DbgBox("CS commands failed to unit " + std::to_string(done));
      }
      return false;
    }
    triggered.emplace_back(instrument, s);
  }
  return true;
}

void frmExpRunning::StopExperiment() {
  if (finished_) return;
  if (starting_ && !triggerSent_) {
    // No channel of the run has been started: nothing is sent now, and
    // the start ends at its next check.
    if (!stopping_) DbgBox("Run in slot " + std::to_string(slot_) + " is starting: its start ends at its next check");
    stopping_ = true;
    return;
  }
  for (const char* line :
       {"******************************", "*      StopExperiment        *", "******************************"})
    DbgBox(line);
  platform::Ui& ui = context_.ui();
  ui.SetBusyCursor(true);
  stopping_ = true;
  Attempt("StopExperiment", [&] { context_.fra().StopFraTimers(*this); });

  SystemClass& system = context_.system;
  DbgBox("Removing any FRA queue jobs");
  Attempt("StopExperiment", [&] { RemoveFraJobs(system); });

  bool failed = false;
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment_.UnitAt(u);
    const std::string s = run::StopString(unit);
    const int su = SystemUnit(u);
    if (s.empty() || su < 0) continue;
    for (int m = 0; m < UnitClass::kMainChannels; ++m)
      if (unit.MainChannelAt(m).Configured()) system.UnitAt(su).MainChannelAt(m).SetStatus(3);
    DbgBox("Sending channel stop commands to unit " + std::to_string(su));
    std::string reply;
    std::string error = "noerror";
    bool ok = false;
    Attempt("StopExperiment", [&] { ok = SendInstrumentCommand(context_.commands, s, reply, static_cast<int16_t>(su), &error); });
    if (ok) {
      DbgBox("Commands received ok");
    } else {
      DbgBox("CS commands failed to unit " + std::to_string(su));
      failed = true;
    }
  }
  if (app::StatusGridLoaded()) Attempt("StopExperiment", [] { app::StatusGrid().RefreshGrid(); });
  ui.SetBusyCursor(false);
  if (failed) {
    ui.MsgBox("Communications Error!\r\n\r\nThe battery test unit(s) could not be stopped. This may lead to "
              "incomplete data files.",
              MsgButtons::OK, MsgIcon::Critical);
    TidyUp();
  }
}

void frmExpRunning::RemoveFraJobs(SystemClass& system) {
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    UnitClass& unit = experiment_.UnitAt(u);
    const int su = SystemUnit(u);
    if (TrimString(unit.Name()).empty() || su < 0) continue;
    for (int m = 0; m < UnitClass::kMainChannels; ++m) {
      if (!unit.MainChannelAt(m).Configured()) continue;
      for (int f = 0; f < SystemClass::kFraSlots; ++f) {
        FraClass& fra = system.FraAt(f);
        for (bool found = true; found;) {
          found = false;
          for (int16_t j = 0; j < fra.NumberOfJobs(); ++j) {
            fra.SetJobQueueIndex(j);
            if (fra.JobUnit() == su && fra.JobChannel() == m) {
              DbgBox("Removing FRA job for channel " + std::to_string(m + 1) + " unit " + std::to_string(su));
              fra.RemoveJob(j);
              found = true;
              break;
            }
          }
        }
      }
    }
  }
}

// ---- Tidy-up -----------------------------------------------------------------

void frmExpRunning::TidyUp() {
  // Until its engine experiment has started, a starting run ends only
  // through its own start: an engine event that arrives meanwhile for its
  // experiment id (one that ended before, in this slot) is not about it.
  if (starting_ && !engineStarted_) {
    DbgBox("Run in slot " + std::to_string(slot_) + " is starting: the end event is not its own");
    return;
  }
  EndRun();
}

void frmExpRunning::EndRun() {
  // One end per run: a second end event, or a stop's tidy-up meeting the
  // engine's, finds the run ended or ending.
  if (finished_ || tidying_) return;
  tidying_ = true;
  platform::Ui& ui = context_.ui();
  DbgBox("Tidying up experiment in UI");
  ui.SetBusyCursor(true);
  stopping_ = true;
  Attempt("TidyUp", [&] { context_.fra().StopFraTimers(*this); });

  SystemClass& system = context_.system;
  Attempt("TidyUp", [&] {
    for (int f = 0; f < SystemClass::kFraSlots; ++f) {
      FraClass& mine = experiment_.FraAt(f);
      if (TrimString(mine.Name()).empty()) continue;
      for (int g = 0; g < SystemClass::kFraSlots; ++g) {
        FraClass& fra = system.FraAt(g);
        if (fra.UniqueId() != mine.UniqueId() || fra.NumberOfJobs() != 0) continue;
        fra.SetInitialised(false);
        DbgBox("FRA " + std::to_string(g) + " un-initialised");
      }
    }
  });
  Attempt("TidyUp", [&] { steps.release(*this); });
  // The engine has no experiment after a start that failed early or an
  // emergency stop: its refusal is only traced.
  Attempt("TidyUp", [&] { context_.engine.Engine(context_.commands).DeleteExperiment(slot_); });
  filesClosed_ = true;
  if (app::StatusGridLoaded()) Attempt("TidyUp", [] { app::StatusGrid().RefreshGrid(); });
  Attempt("TidyUp", [] { platform::WaitDelay(1000); });
  if (system.CommsMode() == 1)
    Attempt("TidyUp", [&] { context_.fra().EndFraFile(*this); });

  for (int kind = 0; kind < 3; ++kind) {
    if (!has_[kind]) continue;
    DbgBox("Calling 'StopRealTimeGraph'");
    Attempt("TidyUp", [&] {
      if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->StopRealTimeGraph();
    });
  }
  DbgBox("Calling Realtime to Historic conversion routine");
  ConvertRealTimeGraphsToHistoric();

  if (calibrationRun_) context_.runs.CalibrationRunInProgress = false;
  finished_ = true;
  stopping_ = false;
  tidying_ = false;
  caption_ = TrimToFile(TrimString(experiment_.LastSaveLocation())) + " - Finished";
  if (counted_) {
    context_.runs.RunEnded();
    counted_ = false;
  }
  if (context_.projectWindows.IsLoaded(ProjectWindow::Project))
    Attempt("TidyUp", [this] { context_.projectTree().RefreshProject(); });
  ui.SetBusyCursor(false);
  DbgBox("Unloading frmExpRunning");
  Unload();
}

void frmExpRunning::Unload() {
  DbgBox("frmExpRunning_Unload");
  Attempt("Unload", [&] { context_.fra().StopFraTimers(*this); });
  if (!finished_) {
    context_.ui().MsgBox(
        "Warning! This experiment is still running!\r\n\r\nThe experiment must be stopped before closing this "
        "window.",
        MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  const int16_t slot = slot_;
  slot_ = -1;
  // Leaving the slot is the last thing the run does: the owner destroys it
  // once the call that reached it has returned.
  if (slot >= 0 && slot < kExperimentSlots && context_.runs.Holder(slot) == this) context_.runs.Remove(slot);
}

// ---- Live refresh --------------------------------------------------------------

void frmExpRunning::RefreshExperiment() {
  if (finished_ || stopping_) return;
  SystemClass& system = context_.system;
  int16_t active = 0;
  bool plotDc = false;
  bool plotFra = false;
  const bool sweep = experiment_.UsingTemperatureControl() != 0;
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    const int su = SystemUnit(u);
    UnitClass& unit = experiment_.UnitAt(u);
    for (int m = 0; m < UnitClass::kMainChannels; ++m) {
      if (!unit.MainChannelAt(m).Configured() || su < 0) continue;
      Attempt("RefreshExperiment", [&] {
        MainChannelClass& ch = system.UnitAt(su).MainChannelAt(m);
        ch.Schedule().StepIndex = ch.CurrentStepNumber();
        const run::ChannelRefresh r = run::RefreshChannel(
            {ch.Status(), ch.NewReading(), ch.NewImpedanceReading(), ch.OverRange(), ch.SafetyLimit()}, sweep);
        if (r.active) ++active;
        ch.SetNewReading(r.after.newReading);
        ch.SetOverRange(r.after.overRange);
        plotDc = plotDc || r.plotDc;
        plotFra = plotFra || r.plotFra;
        if (r.takesChamberTemperature) ch.SetTemperature(TempNow);
      });
    }
  }
  if (plotDc && !context_.runs.CalibrationRunInProgress) {
    for (int kind = 0; kind < 3; ++kind)
      Attempt("RefreshExperiment", [&] {
        if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->PlotPointInRealTimeDC();
      });
  }
  if (plotFra && system.CommsMode() == 0) {
    for (int kind = 0; kind < 3; ++kind)
      Attempt("RefreshExperiment", [&] {
        if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->PlotPointInRealTimeFRA();
      });
  }
  numActive_ = active;
}

void frmExpRunning::RefreshMultisinePlots(int16_t& iUnit, int16_t& iChan, int16_t& iStep) {
  DbgBox("[][][][] In RefreshMultisinePlots");
  static constexpr const char* kNames[] = {"Graph1", "Graph2", "Graph3"};
  for (int kind = 0; kind < 3; ++kind) {
    if (!has_[kind]) continue;
    DbgBox(std::string("[][][][] Calling DrawMultisineRealTime from RefreshMultisinePlots ") + kNames[kind]);
    if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->DrawMultisineRealTime(iUnit, iChan, iStep);
  }
}

void frmExpRunning::DataFileCreated() {
  // The file the engine made: the experiment's data file base with ".dat".
  const std::string f = DataFile();
  dataFileIdentity_ = f.empty() ? platform::FileIdentity{} : platform::FileIdentity::OfPath(RunDatFile(f));
}

bool frmExpRunning::ReadyToMakeFiles() {
  if (!filesChecked_) {
    filesChecked_ = true;
    filesRefused_ = !steps.checkBeforeFiles(*this);
  }
  return !filesRefused_;
}

void frmExpRunning::EndImpedanceFileAtProgramEnd() {
  Attempt("EndImpedanceFileAtProgramEnd", [&] { context_.fra().EndFraFileAtProgramEnd(*this); });
}

void frmExpRunning::SettleFilePlaces() {
  dataPlace_ = PlaceOf(experiment_.DataFile(), {});
  fraPlace_ = PlaceOf(experiment_.FraFile(), {});
}

std::string frmExpRunning::PlaceOf(const std::string& stored, const std::string& settled) const {
  if (!settled.empty()) return settled;
  const std::string f = TrimString(stored);
  return f.empty() ? f : experiment_.FullPathOf(f);
}

std::string frmExpRunning::DataFile() const {
  if (filesClosed_) return {};
  return PlaceOf(experiment_.DataFile(), dataPlace_);
}

std::string frmExpRunning::FraFile() const { return PlaceOf(experiment_.FraFile(), fraPlace_); }
