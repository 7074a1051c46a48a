#include "FraSequencer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>

#include "FraCalibration.h"
#include "FraFileNumbers.h"
#include "FraFunc.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Ui.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/CodeTables.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/GnrlFunc.h"
#include "shared/InstrumentCommand.h"
#include "shared/Options.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"

using namespace FraFunctions;
using platform::MsgButtons;
using platform::MsgIcon;

namespace fra {
namespace {

constexpr size_t kHeaderBytes = 696;
constexpr int kUnits = 12;
constexpr int kAnalysers = 96;
constexpr int16_t kMaxPendingCycles = 100;
constexpr float kPeakFactor = 1.414214f;

std::string I(int v) { return std::to_string(v); }
std::string F(float v) { return SingleText(v); }

bool Present(const std::string& name) { return !TrimString(name).empty(); }

void Box(const std::string& text, MsgIcon icon) {
  platform::ui().MsgBox(text, MsgButtons::OK, icon, platform::AppTitle());
}

// The cursors of the hardware list and the experiment that a procedure
// moves and puts back as it found them.
struct Cursors {
  Cursors(SystemClass& s, ExperimentClass& e) : system(s), experiment(e) {
    unit = s.UnitIndex();
    unitChannel = s.UnitAt(unit).MainChannelIndex();
    expUnit = e.UnitIndex();
    expUnitChannel = e.UnitAt(expUnit).MainChannelIndex();
    fraIndex = s.FraIndex();
    expFraIndex = e.FraIndex();
  }
  void Restore() {
    system.SetUnitIndex(unit);
    system.UnitAt(unit).SetMainChannelIndex(unitChannel);
    experiment.SetUnitIndex(expUnit);
    experiment.UnitAt(expUnit).SetMainChannelIndex(expUnitChannel);
    system.SetFraIndex(fraIndex);
    experiment.SetFraIndex(expFraIndex);
  }
  SystemClass& system;
  ExperimentClass& experiment;
  int16_t unit, unitChannel, expUnit, expUnitChannel, fraIndex, expFraIndex;
};

// Sets FraMeasurementBusy for its life.
struct Busy {
  Busy() { Runs().FraMeasurementBusy = true; }
  ~Busy() { Runs().FraMeasurementBusy = false; }
};

run::ExperimentRun* RunningForm(int slot) {
  return run::RunInSlot(slot);
}

}  // namespace

std::vector<float>& FraFrequencyList(int iFraIndex) {
  static std::array<std::vector<float>, kAnalysers> lists;
  return lists.at(static_cast<size_t>(iFraIndex));
}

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

std::string GetCurrentRangeName(int16_t iRangeCode) {
  if (iRangeCode < 0 || iRangeCode > 6) {
    Box("GetCurrentRangeName : Bad range code", MsgIcon::None);
    return {};
  }
  return Get7350CurrentRangeName(iRangeCode);
}

std::string GetVoltageRangeName(int16_t iRangeCode) {
  if (iRangeCode < 0 || iRangeCode > 3) {
    Box("GetVoltageRangeName : Bad range code", MsgIcon::None);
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

FraRunSequencer::FraRunSequencer(run::ExperimentRun& run) : run_(run) {
  tmrFra.SetInterval(1000);
  tmrFraMeas.SetInterval(100);
}

SystemClass& FraRunSequencer::System() const { return TheSystem(); }
UnitClass& FraRunSequencer::SystemUnit() const { return System().UnitAt(CurrentUnitIndex); }
MainChannelClass& FraRunSequencer::Channel() const { return SystemUnit().MainChannelAt(CurrentChannelIndex); }
FraClass& FraRunSequencer::Analyser() const { return System().FraAt(CurrentFraIndex); }
StepClass& FraRunSequencer::Step() const { return Channel().Schedule().Step(); }

bool FraRunSequencer::InitialiseFRAs() {
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  Busy busy;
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
    const std::string path = CreateAbsolutePath(experiment.FraFile());
    if (TrimString(experiment.FraFile()).empty()) throw platform::AppError(75, "The FRA data file has no name");
    const int16_t number = OpenFraFile(experiment, system, path);
    if (number >= 0) AssignAnalysers(experiment, system, path, number);
    if (number < 0 || !ReadyAnalysers(experiment, system)) {
      cursors.Restore();
      return false;
    }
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

int16_t FraRunSequencer::OpenFraFile(ExperimentClass& experiment, SystemClass& system, const std::string& path) {
  // A file another run still writes is that run's data: the start fails
  // rather than take it away from under it.
  if (OpenNumberOf(path) != 0) {
    Box("The FRA data file " + path + " is being written by another running experiment.\r\n\r\n"
        "Please give this experiment a data file of its own.",
        MsgIcon::Critical);
    return -1;
  }
  // An earlier file of that name is replaced (the data file step has
  // settled that); a link or anything else at the name is refused.
  DbgBox("Opening FRA data file");
  const int16_t number = FreeFile();
  std::string why;
  if (!OpenBinaryFile(number, path, &why)) {
    DbgBox("InitialiseFRAs : " + why);
    Box("The FRA data file could not be created.\r\n\r\n" + why, MsgIcon::Critical);
    return -1;
  }
  experiment.SetFraFileHandle(number);
  const std::vector<uint8_t> header = FraHeaderBytes(experiment, system, OleNow());
  if (!WriteBinaryFile(number, header.data(), header.size())) throw platform::AppError(75, "Path/File access error");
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
      if (!FraInitialise(static_cast<int16_t>(s))) return false;
      fra.SetInitialised(true);
      fra.SetStatus(1);
      if (Options().CheckEquipCal && fra.Model() >= 2) CheckAnalyserCalibration(fra, static_cast<int16_t>(s));
    }
  }
  return true;
}

// An analyser calibrated two or more years ago is said to have expired.
void FraRunSequencer::CheckAnalyserCalibration(FraClass& fra, int16_t slot) {
  const std::string t = FraGetCal(slot);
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
  if (std::stoi(year) <= OleDateToParts(OleNow()).Year - 2)
    Box("The calibration for the FRA on card " + I(fra.CardNumber()) + ", address " + I(fra.GpibAddress()) +
            " has expired.\r\n\r\nPlease contact Norvane to get this unit re-calibrated.",
        MsgIcon::Information);
}

void FraRunSequencer::EndFraFile() { EndRunFraFile(run_.ExperimentBeingRun()); }

void EndRunFraFile(ExperimentClass& experiment) {
  const int16_t number = experiment.FraFileHandle();
  if (!BinaryFileOpen(number)) return;
  DbgBox("Closing FRA data file");
  if (!WriteBinaryFile(number, "HTFN", 4)) DbgBox("The end of the FRA data file could not be written");
  CloseBinaryFile(number);
  // The live graphs are redrawn from this file next: give it a moment to settle.
  WaitDelay(1.0f);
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
bool ChannelHeldByARun(int16_t systemUnit, int16_t channel) {
  const std::string id = TheSystem().UnitAt(systemUnit).UniqueId();
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    run::ExperimentRun* run = RunningForm(slot);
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
  if (Runs().FraMeasurementBusy || Runs().ExperimentStartInProgress || run_.ExperimentFinished() || run_.ExperimentStopping())
    return;
  // One sweep at a time: while this run's sequencer holds a job, a second
  // job waits for a later tick rather than take over the sweep.
  if (holding_) return;
  tmrFra.SetEnabled(false);
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  Cursors cursors(system, experiment);
  FraRunServices* services = InstalledFraRunServices();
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
    if (services && services->AnalyserHeld(static_cast<int16_t>(j))) continue;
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
    if (held == heldThisTick.end()) held = heldThisTick.emplace(key, ChannelHeldByARun(jobUnit, jobChannel)).first;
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

// ---- Measurement sequencer ---------------------------------------------------------

bool FraRunSequencer::Unit(const std::string& command, const std::string& failure, int16_t channel,
                           std::string* error) {
  const std::string text = channel >= 0 ? FraUnitCommand(channel, command) : command;
  std::string reply;
  if (SendInstrumentCommand(text, reply, CurrentUnitIndex, error)) return true;
  if (!failure.empty()) DbgBox(failure);
  return false;
}

void FraRunSequencer::ResetWait() {
  PendingCycles = 0;
  waitStartMs_ = platform::clock().NowMs();
}

void FraRunSequencer::tmrFraMeas_Timer() {
  if (Runs().FraMeasurementBusy || Runs().ExperimentStartInProgress) return;
  tmrFraMeas.SetEnabled(false);
  Busy busy;
  SystemClass& system = System();
  ExperimentClass& experiment = run_.ExperimentBeingRun();
  Cursors saved(system, experiment);
  system.SetUnitIndex(CurrentUnitIndex);
  system.UnitAt(CurrentUnitIndex).SetMainChannelIndex(CurrentChannelIndex);
  experiment.SetUnitIndex(CurrentExpUnitIndex);
  experiment.UnitAt(CurrentExpUnitIndex).SetMainChannelIndex(CurrentChannelIndex);
  system.SetFraIndex(CurrentFraIndex);
  experiment.SetFraIndex(CurrentExpFraIndex);

  if (run_.ExperimentFinished() || run_.ExperimentStopping()) {
    Analyser().SetStatus(1);
    holding_ = false;
    platform::ui().SetStatusText("");
    return;
  }
  MainChannelClass& ch = Channel();
  if (ch.Paused() || ch.OverRange() || ch.SafetyLimit() > 0) {
    tmrFraMeas.SetEnabled(true);
    return;
  }
  const int16_t state = Analyser().Status();
  DbgBox("tmrFRAMeas : Status = " + I(state));
  if (state < 0 || state > 16) {
    saved.Restore();
    tmrFraMeas.SetEnabled(true);
    return;
  }
  lastError_.clear();
  lastErrorNumber_ = 0;
  int16_t next = state;
  End end = End::Error;
  try {
    end = RunState(state, next);
  } catch (const platform::AppError& e) {
    lastErrorNumber_ = e.Number() > 0 ? e.Number() : 5;
    lastError_ = e.what();
  } catch (const std::exception& e) {
    lastErrorNumber_ = 5;
    lastError_ = e.what();
  }
  switch (end) {
    case End::Next:
      if (next != state || state == 16) errorCount_ = 0;
      System().SetFraIndex(CurrentFraIndex);
      Analyser().SetStatus(next);
      tmrFraMeas.SetEnabled(true);
      return;
    case End::Stay:
      tmrFraMeas.SetEnabled(true);
      return;
    case End::Done:
      return;
    case End::Error:
      break;
  }
  errorCount_ = errorState_ == state ? errorCount_ + 1 : 1;
  errorState_ = state;
  if (errorCount_ >= kGiveUpCount) {
    Abandon(state == 0 ? "the analyser could not be initialised" : "a step of the measurement kept failing");
    return;
  }
  if (!run_.ExperimentFinished() && !run_.ExperimentStopping() && lastErrorNumber_ > 0)
    Box("An error occurred whilst performing an FRA measurement\r\n\r\nError : " + I(lastErrorNumber_) + " " +
            lastError_ + "\r\n\r\nStatus : " + I(state),
        MsgIcon::Critical);
  saved.Restore();
  tmrFraMeas.SetEnabled(true);
}

FraRunSequencer::End FraRunSequencer::RunState(int16_t state, int16_t& next) {
  switch (state) {
    case 0:
      if (!FraInitialise(CurrentFraIndex)) return End::Error;
      next = 1;
      return End::Next;
    case 1:
      next = 2;
      return SweepSetUp();
    case 2:
      next = 3;
      return FrequencyPoint();
    case 3:
      next = 4;
      return StartMeasurement(false);
    case 4:
      return WaitMeasurement(4, false, false, next);
    case 5:
      return ReadV1(next);
    case 6:
      next = 7;
      return StartMeasurement(true);
    case 7:
      return WaitMeasurement(7, true, false, next);
    case 8:
      return ReadV2(next);
    case 9:
      return NextAuxChannel(next);
    case 10:
      return WaitMeasurement(10, false, true, next);
    case 11:
      return ReadAuxV1(next);
    case 12:
      next = 13;
      return StartMeasurement(true);
    case 13:
      return WaitMeasurement(13, true, true, next);
    case 14:
      return ReadAuxV2(next);
    case 15:
      return BackToMainChannel(next);
    default:
      return EndOfPoint(next);
  }
}

FraRunSequencer::End FraRunSequencer::SweepSetUp() {
  MainChannelClass& ch = Channel();
  const int16_t n = static_cast<int16_t>(CurrentChannelIndex + 1);
  ch.SetMeasuring(true);
  ch.Schedule().StepIndex = ch.CurrentStepNumber();
  StepClass& step = Step();
  if (!Unit("", "", n)) DbgBox("CHx failed");
  if (!SetUpCurrentRange(ch, step, n) || !SetUpVoltageRange(ch, step, n)) return End::Error;

  std::vector<float>& list = FraFrequencyList(CurrentFraIndex);
  if (step.NumFreqPoints == 1)
    list.assign(1, step.FreqStart);
  else
    CreateLogLinList(step.LogSweep, step.FreqStart, step.FreqEnd, step.NumFreqPoints, list);
  if (list.empty()) throw platform::AppError(9, "The sweep has no frequency points");
  Analyser().SetCurrentFrequencyIndex(0);
  if (!Unit("", "", n)) DbgBox("CHx failed");

  const float amplitude = step.SubType != 0 ? ConvertAcAmpsToVolts(step.AcLevel, FraRangeInUse, CurrentUnitIndex,
                                                                   CurrentChannelIndex)
                                            : step.AcLevel;
  if (!SetUpBiasRejection(step, n) || !SetUpGainAndOutputs(step, amplitude, n)) return End::Error;
  FraSetFrequency(CurrentFraIndex, list.at(0));
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(n));
  if (!Unit("FM;", "FM failed", n)) return End::Error;
  WaitDelay(2.0f);
  return End::Next;
}

// The current range that holds a peak current, no higher than an
// auto-range step's own limit (its range code above 6).
int16_t FraRunSequencer::RangeForPeak(float total, const StepClass& step) {
  std::string line;
  int16_t best = BestCurrentRange(total, &line);
  DbgBox(line);
  if (step.CurrentRange > 6 && step.CurrentRange - 5 < best) best = static_cast<int16_t>(step.CurrentRange - 5);
  return best;
}

// An auto-ranging current: in voltage control the lowest range, else the
// range that holds the DC plus the peak AC current asked for.
bool FraRunSequencer::SetUpCurrentRange(MainChannelClass& ch, StepClass& step, int16_t n) {
  if (step.CurrentRange != 0 && step.CurrentRange <= 6) {
    DbgBox("Current is set to fixed range : " + GetCurrentRangeName(step.CurrentRange));
    FraRangeInUse = step.CurrentRange;
    FraBestRange = step.CurrentRange;
    return true;
  }
  DbgBox("Current is auto-ranging");
  if (step.mode == ModeVoltage) {
    FraDcCurrent = std::fabs(ch.Current());
    DbgBox("DC current is " + F(FraDcCurrent) + " A");
    FraMeasuredDcCurrent = FraDcCurrent;
    FraRangeInUse = 1;
    FraBestRange = 1;
    if (!Unit("RI1;", "RI1 failed", n)) return false;
    ch.SetCurrentRange(1);
    return true;
  }
  DbgBox("Choosing a range to suit the requested DC and AC currents");
  FraRangeInUse = ch.CurrentRange();
  DbgBox("DC range is " + GetCurrentRangeName(FraRangeInUse));
  if (FraRangeInUse == 0) FraRangeInUse = 1;
  DbgBox("Requested DC current is " + F(step.StartLevel));
  FraDcCurrent = step.StartLevel;
  DbgBox("Requested RMS AC current is " + F(step.AcLevel));
  FraPeakAcCurrent = step.AcLevel * kPeakFactor;
  DbgBox("Peak requested AC current is " + F(FraPeakAcCurrent) + " A");
  const float total = std::fabs(FraDcCurrent) + std::fabs(FraPeakAcCurrent);
  DbgBox("Requested DC + Peak AC current is " + F(total) + " A");
  FraBestRange = RangeForPeak(total, step);
  if (FraRangeInUse == FraBestRange) {
    DbgBox("Already on correct current range");
    DbgBox("Setting current to range " + GetCurrentRangeName(FraBestRange) + " to prevent range hunting");
  } else {
    DbgBox("Setting current to range " + GetCurrentRangeName(FraBestRange));
  }
  if (!Unit("RI" + I(FraBestRange) + ";", "RI" + I(FraBestRange) + " failed", n)) return false;
  FraRangeInUse = FraBestRange;
  ch.SetCurrentRange(FraBestRange);
  return true;
}

bool FraRunSequencer::SetUpVoltageRange(MainChannelClass& ch, const StepClass& step, int16_t n) {
  if (step.VoltageRange != 0) {
    DbgBox("Voltage is set to fixed range : " + GetVoltageRangeName(step.VoltageRange));
    return true;
  }
  DbgBox("Voltage is auto-ranging");
  if (!Unit("RV1;", "RV1 failed", n)) return false;
  ch.SetVoltageRange(1);
  return true;
}

bool FraRunSequencer::SetUpBiasRejection(const StepClass& step, int16_t n) {
  if (step.VoltageBiasRejectMode == 1) {
    if (!Unit("FV0;", "FV0 failed", n)) return false;
  } else if (step.VoltageBiasRejectMode == 2) {
    if (!Unit("FV1;", "FV1 failed", n)) return false;
    if (!Unit("FR" + F(step.VoltageBiasRejectLevel) + ";", "FR failed", n)) return false;
  }
  if (step.CurrentBiasRejectMode == 1) {
    if (!Unit("FI0;", "FI0 failed", n)) return false;
  } else if (step.CurrentBiasRejectMode == 2) {
    if (!Unit("FI1;", "FI1 failed", n)) return false;
    if (!Unit("FC" + F(step.CurrentBiasRejectLevel) + ";", "FC failed", n)) return false;
  }
  if (step.VoltageBiasRejectMode != 0 || step.CurrentBiasRejectMode != 0) return Unit("FB1;", "FB1 failed", n);
  return Unit("FB0;", "FB0 failed", n);
}

// The generator's amplitude with the unit's attenuator that suits it, the
// amplifiers at x1 and the FRA on the outputs.
bool FraRunSequencer::SetUpGainAndOutputs(StepClass& step, float amplitude, int16_t n) {
  const float threshold = Analyser().Model() < 2 ? 0.1f : 0.03f;
  step.FraGainX100 = amplitude < threshold;
  if (step.FraGainX100) {
    DbgBox("FRA gain is x100");
    amplitude *= 100;
    FraSetGeneratorVoltageAmplitude(CurrentFraIndex, amplitude);
    DbgBox("7350 x0.01 attenuator switched in (FG1 command)");
    if (!Unit("FG1;", "FG1 failed", n)) return false;
  } else {
    DbgBox("FRA gain is x10");
    amplitude *= 10;
    FraSetGeneratorVoltageAmplitude(CurrentFraIndex, amplitude);
    DbgBox("7350 x0.1 attenuator switched in (FG0 command)");
    if (!Unit("FG0;", "FG0 failed", n)) return false;
  }
  DbgBox("Voltage amplification = x1");
  step.VoltageX10 = false;
  if (!Unit("FX0;", "FX0 failed", n)) return false;
  DbgBox("Current amplification = x1");
  step.CurrentX10 = false;
  if (!Unit("FY0;", "FY0 failed", n)) return false;
  DbgBox("Connecting FRA to outputs (FP0)");
  return Unit("FP0;", "FP0 failed", n);
}

FraRunSequencer::End FraRunSequencer::FrequencyPoint() {
  FraClass& fra = Analyser();
  StepClass& step = Step();
  const std::vector<float>& list = FraFrequencyList(CurrentFraIndex);
  const float f = list.at(static_cast<size_t>(fra.CurrentFrequencyIndex()));
  FraFrequency[CurrentFraIndex] = f;
  step.FraSweepPoint = static_cast<int16_t>(fra.CurrentFrequencyIndex());
  FraSetFrequency(CurrentFraIndex, f);
  if (step.IntegrationMode > 0) FraSetIntegrationAuto(CurrentFraIndex, step.IntegrationMode);
  const float period = 1.0f / f;
  if (step.IntegrationSeconds) {
    FraIntegrationTime = step.IntegrationPeriod;
    if (period > FraIntegrationTime) {
      FraIntegrationTime = period;
      DbgBox("Period is longer than integration time so integration time is adjusted to " + F(FraIntegrationTime));
    }
  } else {
    FraIntegrationTime = period * step.IntegrationPeriod;
  }
  FraSetIntegrationTime(CurrentFraIndex, FraIntegrationTime);
  FraRangeAttempt = 1;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::StartMeasurement(bool secondInput) {
  if (!secondInput) {
    if (Analyser().Model() == kModel5940) FraTurnReformatOff(CurrentFraIndex);
    FraSetSource(CurrentFraIndex, 1);
    FraPerformSingleMeasurement(CurrentFraIndex);
  } else {
    FraSetSource(CurrentFraIndex, 2);
    WaitDelay(0.1f);
    FraGetChan2(CurrentFraIndex);
  }
  ResetWait();
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::WaitMeasurement(int16_t state, bool secondInput, bool aux, int16_t& next) {
  const std::string input = secondInput ? "V2" : "V1";
  DbgBox("Waiting for Fra " + I(CurrentFraIndex) + " to complete measurement on channel " + input + "...");
  UnitClass& unit = SystemUnit();
  std::string where = aux ? ", auxiliary channel " + I(AuxChannelIndex + 1) : ", channel " + I(CurrentChannelIndex + 1);
  platform::ui().SetStatusText(" FRA on address " + I(Analyser().GpibAddress()) + " measuring " + input + " at " +
                               GenerateEngineeringNumberString(FraFrequency[CurrentFraIndex]) +
                               "Hz with unit on address " + I(unit.GpibAddress()) + ", card " +
                               I(unit.CardNumber()) + where);
  if (FraMeasurementComplete(CurrentFraIndex) == 1) {
    next = static_cast<int16_t>(state + 1);
    return End::Next;
  }
  // A measurement re-triggers once it has had its integration time (or a
  // period, whichever is longer) and a margin, and a sweep whose analyser
  // never completes is abandoned rather than waited on for ever.
  const float f = FraFrequency[CurrentFraIndex];
  const double measureS = std::max<double>(FraIntegrationTime, f > 0 ? 1.0 / f : 0.0);
  const int64_t dueMs = waitStartMs_ + static_cast<int64_t>(measureS * 1000.0) + kWaitMarginMs;
  if (platform::clock().NowMs() >= dueMs) {
    if (retriggers_ >= kGiveUpCount) {
      Abandon("the analyser did not complete its measurement");
      return End::Done;
    }
    DbgBox("Error occured or MAX_PENDING_CYCLES reached");
    DbgBox("Sending command again");
    ++retriggers_;
    if (secondInput)
      FraGetChan2(CurrentFraIndex);
    else
      FraPerformSingleMeasurement(CurrentFraIndex);
    ResetWait();
  } else if (PendingCycles < kMaxPendingCycles) {
    ++PendingCycles;
  }
  next = state;
  return End::Stay;
}

namespace {
// Reads the waiting result as the (negated) phasor; false when nothing
// usable came back.
bool ReadPhasor(int16_t n, ComplexType& out) {
  float f = 0, re = 0, im = 0;
  if (FraGetResult(n, f, re, im) == kNoResult) return false;
  out = ComplexType{-re, -im};
  return true;
}
}  // namespace

FraRunSequencer::End FraRunSequencer::ReadV1(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType v;
  if (!ReadPhasor(n, v)) return Remeasure(3, next);
  retriggers_ = 0;
  DbgBox("FRA " + I(n) + " : V1 Result = " + F(v.Real) + "+j" + F(v.Imaginary) + " V");
  FraVoltage[n] = CalVoltage(v, FraFrequency[n], CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Voltage magnitude = " + F(ComplexMag(FraVoltage[n])) + " V");
  next = 6;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::Remeasure(int16_t state, int16_t& next) {
  DbgBox("FRA " + I(CurrentFraIndex) + " : no usable result, measuring again");
  if (++retriggers_ > kGiveUpCount) {
    Abandon("the analyser gave no usable result");
    return End::Done;
  }
  next = state;
  return End::Next;
}

FraPointRecord FraRunSequencer::PointRecord(int16_t channel) const {
  MainChannelClass& ch = Channel();
  FraPointRecord r;
  r.DateTime = OleNow();
  r.PointNumber = static_cast<int16_t>(Analyser().CurrentFrequencyIndex() + 1);
  r.Unit = CurrentUnitIndex;
  r.Channel = channel;
  r.Step = ch.CurrentFirmwareStepNumber();
  r.StepRepeat = ch.CurrentStepRepeatNumber();
  r.ScheduleRepeat = ch.CurrentScheduleRepeatNumber();
  r.Frequency = FraFrequency[CurrentFraIndex];
  r.Status = 16;
  return r;
}

void FraRunSequencer::AppendRecord(const FraPointRecord& r) {
  const std::vector<uint8_t> bytes = FraRecordBytes(r);
  if (WriteBinaryFile(Channel().FraFileHandle(), bytes.data(), bytes.size())) return;
  DbgBox("FRA record of unit " + I(r.Unit) + " channel " + I(r.Channel) + " could not be written");
  // Once per run: a full disk would otherwise bring a box every point.
  if (writeFailureShown_) return;
  writeFailureShown_ = true;
  Box("The impedance data of this experiment could not be written to " + Channel().FraFilename() +
          ".\r\n\r\nFurther impedance points of the experiment may be lost.",
      MsgIcon::Critical);
}

FraRunSequencer::End FraRunSequencer::ReadV2(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  MainChannelClass& ch = Channel();
  StepClass& step = Step();
  // After a refused range command the state runs again on the V2 it read:
  // the analyser has no second copy of it.
  if (!haveV2_) {
    if (!ReadPhasor(n, v2_)) return Remeasure(6, next);
    if (Analyser().Model() == kModel5940) FraTurnReformatOff(n);
    haveV2_ = true;
    retriggers_ = 0;
  }
  ComplexType& V = FraVoltage[n];
  ComplexType& Ic = FraCurrent[n];
  DbgBox("FRA " + I(n) + " : V2 Result = " + F(v2_.Real) + "+j" + F(v2_.Imaginary) + " V");
  Ic = CalCurrent(v2_, V, FraFrequency[n], FraRangeInUse, CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Current magnitude = " + F(ComplexMag(Ic)) + " A");

  if ((step.CurrentRange == 0 || step.CurrentRange > 6) && FraRangeAttempt < 3 && step.mode == ModeVoltage) {
    const float rms = ComplexMag(Ic);
    DbgBox("RMS AC current is " + F(rms) + " A");
    FraPeakAcCurrent = rms * kPeakFactor;
    DbgBox("Peak AC current is " + F(FraPeakAcCurrent) + " A");
    FraDcCurrent = FraMeasuredDcCurrent;
    const float total = FraDcCurrent + FraPeakAcCurrent;
    DbgBox("DC + Peak AC current is " + F(total) + " A");
    FraBestRange = RangeForPeak(total, step);
    if (FraBestRange == FraRangeInUse) {
      DbgBox("Already on correct current range " + GetCurrentRangeName(FraRangeInUse));
    } else {
      DbgBox("Setting current to range " + GetCurrentRangeName(FraBestRange));
      if (!Unit("RI" + I(FraBestRange) + ";", "RI" + I(FraBestRange) + " failed",
                static_cast<int16_t>(CurrentChannelIndex + 1)))
        return End::Error;
      FraRangeInUse = FraBestRange;
      ch.SetCurrentRange(FraBestRange);
      ++FraRangeAttempt;
      DbgBox("Perform another measurement");
      haveV2_ = false;
      next = 3;
      return End::Next;
    }
  }
  haveV2_ = false;

  ExperimentClass& experiment = run_.ExperimentBeingRun();
  for (int b = 0; b < ExperimentClass::kPowerBoosterSlots; ++b) {
    PowerBoosterClass& booster = experiment.PowerBoosterAt(b);
    if (!Present(booster.Name()) || booster.AssignedToUnit() != CurrentUnitIndex ||
        booster.AssignedToMainChannel() != CurrentChannelIndex)
      continue;
    const float vf = GetPowerBoosterVoltageScalingFactor(booster.Model(), ch.VoltageRange());
    DbgBox("Applying voltage scaling factor to FRA V for unit " + I(CurrentUnitIndex) + ", channel " +
           I(CurrentChannelIndex) + " : " + F(vf));
    V = ComplexType{V.Real * vf, V.Imaginary * vf};
    const float cf = static_cast<float>(GetPowerBoosterCurrentScalingFactor(booster.Model(), ch.CurrentRange()));
    DbgBox("Applying current scaling factor to FRA V for unit " + I(CurrentUnitIndex) + ", channel " +
           I(CurrentChannelIndex) + " : " + F(cf));
    Ic = ComplexType{Ic.Real * cf, Ic.Imaginary * cf};
    break;
  }
  FraImpedance[n] = ComplexDiv(V, Ic);
  const float f = FraFrequency[n];
  DbgBox("FRA " + I(n) + " : " + F(f) + " Hz      " + F(ComplexMag(FraImpedance[n])) + " ohms");
  ch.SetVreal(V.Real);
  ch.SetVimag(V.Imaginary);
  ch.SetIreal(Ic.Real);
  ch.SetIimag(Ic.Imaginary);
  ch.SetFrequency(f);
  ch.SetPointNumber(Analyser().CurrentFrequencyIndex() + 1);
  ch.SetMeasuring(false);
  run_.RefreshExperiment();
  FraPointRecord r = PointRecord(CurrentChannelIndex);
  r.Voltage = V;
  r.Current = Ic;
  AppendRecord(r);
  DbgBox("Updating impedance graph : Exp " + I(run_.MySlotNumber()));
  run_.PlotPointInRealTimeFRA();
  AuxChannelIndex = 0;
  next = 9;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::NextAuxChannel(int16_t& next) {
  UnitClass& unit = SystemUnit();
  if (Step().ImpedanceChannelSelection != 1 || unit.OptionCard() < 2) {
    next = 16;
    return End::Next;
  }
  const auto linked = [&](int k) { return unit.AuxVChannelAt(k).UsedWithMainChannel() == CurrentChannelIndex + 1; };
  unit.SetAuxVChannelIndex(AuxChannelIndex);
  if (!linked(AuxChannelIndex)) {
    while (AuxChannelIndex < 15 && !linked(AuxChannelIndex)) ++AuxChannelIndex;
    unit.SetAuxVChannelIndex(AuxChannelIndex);
    next = linked(AuxChannelIndex) ? 9 : 15;
    return End::Next;
  }
  const int16_t k = static_cast<int16_t>(AuxChannelIndex + 17);
  if (!Unit("FM;", "", 0)) DbgBox("CH0;FM; failed");
  if (!Unit("", "", k)) DbgBox("CHx failed");
  bool& rangeSet = run_.RangeCommandSent.at(static_cast<size_t>(CurrentExpUnitIndex)).at(static_cast<size_t>(AuxChannelIndex));
  if (rangeSet) {
    DbgBox("RV1 skipped");
  } else {
    if (!Unit("RV1;", "RV" + I(k) + " failed", k)) return End::Error;
    rangeSet = true;
  }
  Unit("FB1;", "FB1;   Bias rejection failed", k);
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(k));
  if (!Unit("FM;", "FM failed", k)) return End::Error;
  next = 10;
  return StartMeasurement(false);
}

FraRunSequencer::End FraRunSequencer::ReadAuxV1(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType v;
  if (!ReadPhasor(n, v)) return Remeasure(9, next);
  retriggers_ = 0;
  DbgBox("FRA " + I(n) + " : V1 Result = " + F(v.Real) + "+j" + F(v.Imaginary) + " V");
  AuxVoltage = CalAuxVoltage(v, FraFrequency[n], CurrentUnitIndex, AuxChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Voltage magnitude = " + F(ComplexMag(AuxVoltage)) + " V");
  next = 12;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::ReadAuxV2(int16_t& next) {
  const int16_t n = CurrentFraIndex;
  ComplexType c;
  if (!ReadPhasor(n, c)) return Remeasure(12, next);
  retriggers_ = 0;
  if (Analyser().Model() == kModel5940) FraTurnReformatOff(n);
  DbgBox("FRA " + I(n) + " : V2 Result = " + F(c.Real) + "+j" + F(c.Imaginary) + " V");
  c = CalCurrent(c, AuxVoltage, FraFrequency[n], FraRangeInUse, CurrentUnitIndex, CurrentChannelIndex);
  DbgBox("FRA " + I(n) + " : Cal'd Current magnitude = " + F(ComplexMag(c)) + " A");
  const ComplexType z = ComplexDiv(AuxVoltage, c);
  DbgBox("FRA " + I(n) + " : " + F(FraFrequency[n]) + " Hz      " + F(ComplexMag(z)) + " ohms");
  FraPointRecord r = PointRecord(static_cast<int16_t>(AuxChannelIndex + 16));
  r.Voltage = AuxVoltage;
  r.Current = c;
  AppendRecord(r);
  if (AuxChannelIndex == 15) {
    next = 15;
  } else {
    ++AuxChannelIndex;
    next = 9;
  }
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::BackToMainChannel(int16_t& next) {
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  DbgBox("Switching 7350 FRA multiplexer to channel " + I(c));
  if (!Unit("FM;", "", 0)) DbgBox("CH0;FM; failed");
  if (!Unit("", "", c)) DbgBox("CHx failed");
  Unit("FB1;", "FB1; bias rejection failed", c);
  if (!Unit("FM;", "FM failed", c)) return End::Error;
  next = 16;
  return End::Next;
}

FraRunSequencer::End FraRunSequencer::EndOfPoint(int16_t& next) {
  FraClass& fra = Analyser();
  const int16_t n = CurrentFraIndex;
  const std::vector<float>& list = FraFrequencyList(n);
  if (fra.CurrentFrequencyIndex() + 1 < static_cast<int32_t>(list.size())) {
    fra.SetCurrentFrequencyIndex(fra.CurrentFrequencyIndex() + 1);
    next = 2;
    return End::Next;
  }
  MainChannelClass& ch = Channel();
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  // A rerun of the end after a refused command removes no second job.
  if (!endSent_) {
    DbgBox("Removing topmost job for FRA " + I(n));
    fra.RemoveTopmostJob(CurrentUnitIndex, CurrentChannelIndex);
    endSent_ = true;
  }
  ch.SetDoneFra(true);
  FraSetGeneratorVoltageAmplitude(n, 0.0f);
  DbgBox("Disconnecting FRA from outputs (FP1)");
  if (!Unit("FP1;", "FP1 failed", c)) return End::Error;
  DbgBox("Done last frequency point in sweep");
  if (!Unit("FM;", "CH0;FM; failed", 0)) return End::Error;
  platform::ui().SetStatusText(" FRA on address " + I(fra.GpibAddress()) + " finished measuring OK");
  std::string noerror = "noerror";
  if (!Unit("ST;", "ST failed", c, &noerror)) return End::Error;
  ch.SetFrequency(0);
  Step().FraSweepPoint = 0;
  System().SetFraIndex(n);
  fra.SetStatus(1);
  holding_ = false;
  return End::Done;
}

void FraRunSequencer::Abandon(const std::string& why) {
  const int16_t n = CurrentFraIndex;
  const int16_t c = static_cast<int16_t>(CurrentChannelIndex + 1);
  DbgBox("FRA " + I(n) + " : sweep of unit " + I(CurrentUnitIndex) + " channel " + I(c) + " abandoned, " + why);
  Box("The impedance sweep of unit " + I(CurrentUnitIndex) + ", channel " + I(c) + " was abandoned: " + why +
          ".\r\n\r\nThe experiment goes on with the next step.",
      MsgIcon::Critical);
  if (!endSent_) Analyser().RemoveTopmostJob(CurrentUnitIndex, CurrentChannelIndex);
  endSent_ = true;
  try {
    FraSetGeneratorVoltageAmplitude(n, 0.0f);
  } catch (const std::exception& e) {
    DbgBox(std::string("FRA amplitude not set to 0 : ") + e.what());
  }
  Unit("FP1;", "FP1 failed", c);
  std::string noerror = "noerror";
  Unit("ST;", "ST failed", c, &noerror);
  Analyser().SetStatus(1);
  holding_ = false;
  platform::ui().SetStatusText("");
}

// ---- The run services ----------------------------------------------------------------

bool FraRunServices::InitialiseFRAs(run::ExperimentRun& run) {
  auto seq = std::make_unique<FraRunSequencer>(run);
  FraRunSequencer* s = seq.get();
  runs_[&run] = std::move(seq);
  const int slot = run.MySlotNumber();
  const run::ExperimentRun* key = &run;
  const auto reach = [this, slot, key](void (FraRunSequencer::*handler)()) {
    Runs().Call(slot, [&](RunningExperiment& r) {
      if (&r != key) return;
      if (FraRunSequencer* q = Sequencer(*key)) (q->*handler)();
    });
  };
  s->tmrFra.OnTick([reach] { reach(&FraRunSequencer::tmrFra_Timer); });
  s->tmrFraMeas.OnTick([reach] { reach(&FraRunSequencer::tmrFraMeas_Timer); });
  return s->InitialiseFRAs();
}

void FraRunServices::StopFraTimers(run::ExperimentRun& run) {
  auto it = runs_.find(&run);
  if (it == runs_.end()) return;
  it->second->StopTimers();
  // The run has finished and is leaving its slot: its sequencer goes too.
  if (run.ExperimentFinished()) runs_.erase(it);
}

void FraRunServices::EndFraFile(run::ExperimentRun& run) {
  EndRunFraFile(run.ExperimentBeingRun());
}

FraRunSequencer* FraRunServices::Sequencer(const run::ExperimentRun& run) {
  auto it = runs_.find(&run);
  return it == runs_.end() ? nullptr : it->second.get();
}

bool FraRunServices::AnalyserHeld(int16_t iFraIndex) const {
  for (const auto& [run, seq] : runs_)
    if (seq->HoldingJob() && seq->CurrentFraIndex == iFraIndex) return true;
  return false;
}

FraRunServices* InstalledFraRunServices() {
  if (!app::ServiceInstalled<run::RunFraService>()) return nullptr;
  return dynamic_cast<FraRunServices*>(&app::Service<run::RunFraService>());
}

void InstallFraRunServices() {
  static FraRunServices services;
  app::InstallService<run::RunFraService>(&services);
}

}  // namespace fra

// The program installs the analyser services of its runs at start-up.
namespace app {
class WindowRegistry;
}
void RegisterFraSequencer(app::WindowRegistry&) { fra::InstallFraRunServices(); }
