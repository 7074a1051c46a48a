#include "FraSequencer.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "FraCalibration.h"
#include "FraFileNumbers.h"
#include "FraFunc.h"
#include "FraSequencerParts.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/FileIds.h"
#include "shared/Format.h"
#include "shared/InstrumentCommand.h"
#include "shared/PowerBoosterTable.h"
#include "shared/ProjectPaths.h"
#include "shared/PromptOptions.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "shared/TextHelpers.h"

using namespace FraFunctions;
using platform::MsgIcon;

namespace fra {

using namespace sequencer;

namespace {

constexpr size_t kHeaderBytes = 696;

run::ExperimentRun* RunningForm(const RunControl& runs, int slot) {
  return run::RunInSlot(runs, slot);
}

}  // namespace

// ---- The data file -------------------------------------------------------------

std::vector<uint8_t> FraHeaderBytes(const ExperimentClass& experimentIn, const SystemClass& systemIn, double oleDate) {
  auto& experiment = const_cast<ExperimentClass&>(experimentIn);
  auto& system = const_cast<SystemClass&>(systemIn);
  std::array<int16_t, 96> thermocouples{};
  std::array<int16_t, 192> auxVoltages{};
  for (int u = 0; u < kUnits; ++u) {
    UnitClass& unit = experiment.UnitAt(u);
    if (!Present(unit.Name())) continue;
    for (int k = 0; k < kUnits; ++k) {
      if (system.UnitAt(k).UniqueId() != unit.UniqueId()) continue;
      if (unit.OptionCard() > 1)
        for (int c = 0; c < 16; ++c)
          if (int16_t m = unit.AuxVChannelAt(c).UsedWithMainChannel(); m > 0) auxVoltages[c * kUnits + k] = m;
      if (unit.OptionCard() > 0)
        for (int c = 0; c < 8; ++c)
          if (int16_t t = unit.AuxTChannelAt(c).Thermocouple(); t > 0) thermocouples[c * kUnits + k] = t;
    }
  }
  binio::BinWriter w;
  w.WriteText(kIdFra, 32);
  w.WriteText("5", 16);
  w.WriteDate(oleDate);
  w.WriteText(experiment.UniqueName(), 32);
  w.WriteText("", 32);
  for (int16_t v : thermocouples) w.WriteI16(v);
  for (int16_t v : auxVoltages) w.WriteI16(v);
  return w.Take();
}

std::vector<uint8_t> FraRecordBytes(const FraPointRecord& r) {
  binio::BinWriter w;
  w.WriteDate(r.DateTime);
  w.WriteI16(r.PointNumber);
  w.WriteI16(r.Unit);
  w.WriteI16(r.Channel);
  w.WriteI16(r.Step);
  w.WriteI32(r.StepRepeat);
  w.WriteI32(r.ScheduleRepeat);
  w.WriteI16(0);
  w.WriteI16(0);
  w.WriteF32(0);
  w.WriteF64(r.Frequency);
  w.WriteF64(r.Voltage.Real);
  w.WriteF64(r.Voltage.Imaginary);
  w.WriteF64(r.Current.Real);
  w.WriteF64(r.Current.Imaginary);
  w.WriteI16(0);
  w.WriteI16(0);
  w.WriteI32(r.Status);
  return w.Take();
}

// ---- Range names ---------------------------------------------------------------

std::string GetCurrentRangeName(platform::Ui& ui, int16_t iRangeCode) {
  if (iRangeCode < 0 || iRangeCode > 6) {
    Box(ui, "GetCurrentRangeName : Bad range code", MsgIcon::None);
    return {};
  }
  return Get7350CurrentRangeName(iRangeCode);
}

std::string GetVoltageRangeName(platform::Ui& ui, int16_t iRangeCode) {
  if (iRangeCode < 0 || iRangeCode > 3) {
    Box(ui, "GetVoltageRangeName : Bad range code", MsgIcon::None);
    return {};
  }
  return Get7350VoltageRangeName(iRangeCode);
}

int16_t BestCurrentRange(float total, std::string* traceLine) {
  static const float bounds[5] = {0.00004f, 0.0004f, 0.004f, 0.04f, 0.4f};
  int16_t range = 1;
  for (int i = 0; i < 5; ++i)
    if (total < bounds[i]) {
      range = static_cast<int16_t>(6 - i);
      break;
    }
  if (traceLine) *traceLine = "Best current range to use is " + Get7350CurrentRangeName(range);
  return range;
}

// ---- The run's sequencer ---------------------------------------------------------

FraRunSequencer::FraRunSequencer(run::ExperimentRun& run, const FraRunContext& context,
                                 const FraRunServices* services)
    : run_(run), context_(context), services_(services) {
  tmrFra.SetInterval(1000);
  tmrFraMeas.SetInterval(100);
}

SystemClass& FraRunSequencer::System() const { return context_.system(); }
UnitClass& FraRunSequencer::SystemUnit() const { return System().UnitAt(CurrentUnitIndex); }
MainChannelClass& FraRunSequencer::Channel() const { return SystemUnit().MainChannelAt(CurrentChannelIndex); }
FraFunctions::AnalyserContext FraRunSequencer::Driver() const {
  return {.commands = context_.commands, .system = System(), .gpib = {.bus = context_.gpibBus, .ui = context_.ui}};
}

FraClass& FraRunSequencer::Analyser() const { return System().FraAt(CurrentFraIndex); }
StepClass& FraRunSequencer::Step() const { return Channel().Schedule().Step(); }

bool FraRunSequencer::InitialiseFRAs() {
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  Busy busy(context_.runs);
  Cursors cursors(system, experiment);
  DbgBox("Initialising FRAs");
  bool any = false;
  for (int i = 0; i < kAnalysers && !any; ++i) any = Present(experiment.FraAt(i).Name());
  if (!any) {
    DbgBox("No FRAs used in this experiment");
    cursors.Restore();
    return true;
  }
  try {
    // The place the run's start settled, whatever project is open now.
    const std::string path = run_.FraFile();
    if (TrimString(experiment.FraFile()).empty()) throw platform::AppError(75, "The FRA data file has no name");
    // The analysers are readied before the file is made: a start refused
    // for its analysers leaves an earlier run's file as it was.
    if (WrittenByAnotherRun(path) || !ReadyAnalysers(experiment, system) || !run_.ReadyToMakeFiles()) {
      cursors.Restore();
      return false;
    }
    const int16_t number = OpenFraFile(experiment, system, path);
    if (number < 0) {
      cursors.Restore();
      return false;
    }
    AssignAnalysers(experiment, system, path, number);
  } catch (const std::exception& e) {
    DbgBox(std::string("InitialiseFRAs : ") + e.what());
    cursors.Restore();
    return false;
  }
  tmrFra.SetInterval(1000);
  tmrFra.SetEnabled(true);
  cursors.Restore();
  return true;
}

bool FraRunSequencer::WrittenByAnotherRun(const std::string& path) {
  // A file another run still writes is that run's data: the start fails
  // rather than take it away from under it.
  if (context_.files.OpenNumberOf(path) == 0) return false;
  Box(context_.ui(), "The FRA data file " + path + " is being written by another running experiment.\r\n\r\n"
      "Please give this experiment a data file of its own.",
      MsgIcon::Critical);
  return true;
}

int16_t FraRunSequencer::OpenFraFile(ExperimentClass& experiment, SystemClass& system, const std::string& path) {
  if (WrittenByAnotherRun(path)) return -1;
  // An earlier file of that name is replaced (the data file step has
  // settled that); a link or anything else at the name is refused.
  DbgBox("Opening FRA data file");
  const int16_t number = context_.files.FreeFile();
  std::string why;
  if (!context_.files.OpenBinaryFile(number, path, &why)) {
    DbgBox("InitialiseFRAs : " + why);
    Box(context_.ui(), "The FRA data file could not be created.\r\n\r\n" + why, MsgIcon::Critical);
    return -1;
  }
  experiment.SetFraFileHandle(number);
  const std::vector<uint8_t> header = FraHeaderBytes(experiment, system, OleNow(context_.clock()));
  if (!context_.files.WriteBinaryFile(number, header.data(), header.size())) throw platform::AppError(75, "Path/File access error");
  return number;
}

// Each configured channel records into the run's .fra file and is served by
// the first listed analyser assigned to all units or to its own.
void FraRunSequencer::AssignAnalysers(ExperimentClass& experiment, SystemClass& system, const std::string& path,
                                      int16_t number) {
  for (int j = 0; j < kUnits; ++j) {
    UnitClass& unit = experiment.UnitAt(j);
    if (!Present(unit.Name())) continue;
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = unit.MainChannelAt(c);
      if (!ch.Configured()) continue;
      ch.SetFraFilename(path);
      ch.SetFraFileHandle(number);
      bool found = false;
      for (int i = 0; i < kAnalysers && !found; ++i) {
        FraClass& mine = experiment.FraAt(i);
        if (!Present(mine.Name())) continue;
        for (int s = 0; s < kAnalysers && !found; ++s) {
          if (system.FraAt(s).UniqueId() != mine.UniqueId()) continue;
          if (mine.AssignedToUnit() == -1 || mine.AssignedToUnit() == j) {
            ch.SetFraSystemNumber(static_cast<int16_t>(s));
            found = true;
          }
        }
      }
    }
  }
}

// Every analyser of the experiment not yet readied is initialised once.
bool FraRunSequencer::ReadyAnalysers(ExperimentClass& experiment, SystemClass& system) {
  for (int i = 0; i < kAnalysers; ++i) {
    FraClass& mine = experiment.FraAt(i);
    if (!Present(mine.Name())) continue;
    for (int s = 0; s < kAnalysers; ++s) {
      FraClass& fra = system.FraAt(s);
      if (fra.UniqueId() != mine.UniqueId() || fra.Initialised()) continue;
      if (!FraInitialise(Driver(), static_cast<int16_t>(s))) return false;
      fra.SetInitialised(true);
      fra.SetStatus(1);
      if (context_.prompts.CheckEquipCal && fra.Model() >= 2) CheckAnalyserCalibration(fra, static_cast<int16_t>(s));
    }
  }
  return true;
}

// An analyser calibrated two or more years ago is said to have expired.
void FraRunSequencer::CheckAnalyserCalibration(FraClass& fra, int16_t slot) {
  const std::string t = FraGetCal(Driver(), slot);
  DbgBox("Cal place/data response : " + t);
  if (t.empty()) return;
  const std::string two = fra.Model() == 3 ? (t.size() >= 5 ? t.substr(3, 2) : "") : t.substr(0, 2);
  // A year the analyser left empty ("??") cannot be dated: it is traced
  // and no age is judged from it.
  if (two.size() != 2 || !std::isdigit(static_cast<unsigned char>(two[0])) ||
      !std::isdigit(static_cast<unsigned char>(two[1]))) {
    DbgBox("FRA year of cal unknown (" + two + "), calibration age not checked");
    return;
  }
  const std::string year = (std::stoi(two) <= 50 ? "20" : "19") + two;
  DbgBox("FRA year of cal = " + year);
  if (std::stoi(year) <= OleDateToParts(OleNow(context_.clock())).Year - 2)
    Box(context_.ui(), "The calibration for the FRA on card " + I(fra.CardNumber()) + ", address " + I(fra.GpibAddress()) +
            " has expired.\r\n\r\nPlease contact Norvane to get this unit re-calibrated.",
        MsgIcon::Information);
}

void FraRunSequencer::EndFraFile() { EndRunFraFile(run_.ExperimentBeingRun(), context_.files, context_.clock()); }

void EndRunFraFile(ExperimentClass& experiment, FraFiles& files, platform::Clock& clock) {
  // The live graphs are redrawn from this file next: give it a moment to settle.
  if (CloseRunFraFile(experiment, files)) WaitDelay(clock, 1.0f);
}

bool CloseRunFraFile(ExperimentClass& experiment, FraFiles& files) {
  const int16_t number = experiment.FraFileHandle();
  if (!files.BinaryFileOpen(number)) return false;
  DbgBox("Closing FRA data file");
  if (!files.WriteBinaryFile(number, "HTFN", 4)) DbgBox("The end of the FRA data file could not be written");
  files.CloseBinaryFile(number);
  return true;
}

void FraRunSequencer::StopTimers() {
  tmrFra.SetEnabled(false);
  tmrFra.SetInterval(0);
  tmrFraMeas.SetEnabled(false);
  // A run that ends in the middle of a sweep gives its analyser back ready,
  // so another run's monitor can hand it the next job.
  if (holding_) {
    Analyser().SetStatus(1);
    holding_ = false;
  }
}

// ---- Job-queue monitor -------------------------------------------------------------

namespace {

// True when a running experiment (not stopping, not finished) has that
// system unit's main channel configured.
bool ChannelHeldByARun(const RunControl& runs, SystemClass& system, int16_t systemUnit, int16_t channel) {
  const std::string id = system.UnitAt(systemUnit).UniqueId();
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    run::ExperimentRun* run = RunningForm(runs, slot);
    if (!run || run->ExperimentFinished() || run->ExperimentStopping()) continue;
    ExperimentClass& e = run->ExperimentBeingRun();
    for (int u = 0; u < kUnits; ++u) {
      UnitClass& unit = e.UnitAt(u);
      if (unit.UniqueId() != id) continue;
      if (Present(unit.Name()) && unit.MainChannelAt(channel).Configured()) return true;
      break;
    }
  }
  return false;
}

bool InImpedanceStep(MainChannelClass& ch) {
  ScheduleClass& s = ch.Schedule();
  const int16_t n = ch.CurrentStepNumber();
  if (n < 0 || n >= 100) return false;
  return s.StepAt(n).StepType == StepTypeImpedance;
}

}  // namespace

void FraRunSequencer::tmrFra_Timer() {
  const RunControl& runs = context_.runs;
  // Once the program ends the engine's transfers are aborted: no job is
  // taken up any more.
  if (runs.FraMeasurementBusy || runs.ExperimentStartInProgress || runs.ProgramEnding || run_.ExperimentFinished() ||
      run_.ExperimentStopping())
    return;
  // One sweep at a time: while this run's sequencer holds a job, a second
  // job waits for a later tick rather than take over the sweep.
  if (holding_) return;
  tmrFra.SetEnabled(false);
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  Cursors cursors(system, experiment);
  std::map<int, bool> heldThisTick;
  std::array<std::string, kAnalysers> systemIds;
  for (int j = 0; j < kAnalysers; ++j) systemIds[j] = system.FraAt(j).UniqueId();
  for (int i = 0; i < kAnalysers && !holding_; ++i) {
    FraClass& mine = experiment.FraAt(i);
    if (!Present(mine.Name())) continue;
    const std::string id = mine.UniqueId();
    int j = 0;
    while (j < kAnalysers && systemIds[j] != id) ++j;
    if (j == kAnalysers) continue;
    FraClass& fra = system.FraAt(j);
    if (fra.NumberOfJobs() < 1 || (fra.Status() != 0 && fra.Status() != 1)) continue;
    if (services_ && services_->AnalyserHeld(static_cast<int16_t>(j))) continue;
    fra.SetJobQueueIndex(0);
    const int16_t jobUnit = fra.JobUnit();
    const int16_t jobChannel = fra.JobChannel();
    if (jobUnit < 0 || jobUnit >= kUnits || jobChannel < 0 || jobChannel >= UnitClass::kMainChannels) {
      DbgBox("Dropping FRA " + I(j) + " job for unit " + I(jobUnit) + " channel " + I(jobChannel) + " : no such channel");
      fra.RemoveTopmostJob();
      continue;
    }
    system.SetUnitIndex(jobUnit);
    // A job left behind for a channel that no running experiment holds, or
    // that is no longer in an impedance step, would block the analyser's
    // queue for good.
    MainChannelClass& sysChannel = system.UnitAt(jobUnit).MainChannelAt(jobChannel);
    // Many analysers may wait on the same channel: it is looked up once a tick.
    const int key = jobUnit * UnitClass::kMainChannels + jobChannel;
    auto held = heldThisTick.find(key);
    if (held == heldThisTick.end()) held = heldThisTick.emplace(key, ChannelHeldByARun(runs, system, jobUnit, jobChannel)).first;
    if (!held->second || !InImpedanceStep(sysChannel)) {
      DbgBox("Dropping FRA " + I(j) + " job for unit " + I(jobUnit) + " channel " + I(jobChannel + 1) +
             " : the channel is not in a running impedance step");
      fra.RemoveTopmostJob(jobUnit, jobChannel);
      continue;
    }
    for (int u = 0; u < kUnits; ++u) {
      if (run_.ExperimentFinished() || run_.ExperimentStopping()) return;
      UnitClass& copy = experiment.UnitAt(u);
      if (copy.UniqueId() != system.UnitAt(jobUnit).UniqueId()) continue;
      if (!Present(copy.Name())) break;
      copy.SetMainChannelIndex(jobChannel);
      system.UnitAt(jobUnit).SetMainChannelIndex(jobChannel);
      if (copy.MainChannelAt(jobChannel).Configured()) {
        CurrentExpUnitIndex = static_cast<int16_t>(u);
        CurrentUnitIndex = jobUnit;
        CurrentChannelIndex = jobChannel;
        CurrentExpFraIndex = static_cast<int16_t>(i);
        CurrentFraIndex = static_cast<int16_t>(j);
        holding_ = true;
        endSent_ = false;
        errorCount_ = 0;
        errorState_ = -1;
        retriggers_ = 0;
        tmrFraMeas.SetEnabled(true);
      }
      break;
    }
    if (run_.ExperimentFinished() || run_.ExperimentStopping()) return;
  }
  cursors.Restore();
  tmrFra.SetEnabled(true);
}

// ---- The run services ----------------------------------------------------------------

bool FraRunServices::InitialiseFRAs(run::ExperimentRun& run) {
  auto seq = std::make_unique<FraRunSequencer>(run, context_, this);
  FraRunSequencer* s = seq.get();
  run.FraHelper = std::move(seq);
  const int slot = run.MySlotNumber();
  const run::ExperimentRun* key = &run;
  // A tick reaches the sequencer through the run in the slot: a run that
  // has gone took its sequencer and timers with it.
  RunControl& runs = context_.runs;
  const auto reach = [slot, key, &runs](void (FraRunSequencer::*handler)()) {
    runs.Call(slot, [&](RunningExperiment& r) {
      if (&r != key) return;
      if (FraRunSequencer* q = Sequencer(*key)) (q->*handler)();
    });
  };
  s->tmrFra.OnTick([reach] { reach(&FraRunSequencer::tmrFra_Timer); });
  s->tmrFraMeas.OnTick([reach] { reach(&FraRunSequencer::tmrFraMeas_Timer); });
  return s->InitialiseFRAs();
}

void FraRunServices::StopFraTimers(run::ExperimentRun& run) {
  if (FraRunSequencer* s = Sequencer(run)) s->StopTimers();
}

void FraRunServices::EndFraFile(run::ExperimentRun& run) {
  EndRunFraFile(run.ExperimentBeingRun(), context_.files, context_.clock());
}

void FraRunServices::EndFraFileAtProgramEnd(run::ExperimentRun& run) {
  // The sequencer stops first, so that no point is written after the end.
  StopFraTimers(run);
  CloseRunFraFile(run.ExperimentBeingRun(), context_.files);
}

FraRunSequencer* FraRunServices::Sequencer(const run::ExperimentRun& run) {
  return dynamic_cast<FraRunSequencer*>(run.FraHelper.get());
}

bool FraRunServices::AnalyserHeld(int16_t iFraIndex) const {
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    const run::ExperimentRun* r = run::RunInSlot(context_.runs, slot);
    const FraRunSequencer* seq = r ? Sequencer(*r) : nullptr;
    if (seq && seq->HoldingJob() && seq->CurrentFraIndex == iFraIndex) return true;
  }
  return false;
}

}  // namespace fra
