/*
 * Carries out a calibration script's requests on the real program: it talks to the instrument,
 * moves calibration tables, exchanges texts with the station and runs single-step tests. A test
 * goes from RunSchedule through RunCalibrationStep, which has WriteCalibrationRun save a schedule
 * and an experiment and then hands the experiment to the starter. Its readings come back through
 * ReadLastResult, which opens cal.dat in the same application data folder. The host shares the
 * script state with the interpreter, and sets StopScript there when Stop All is signalled or a
 * wait finds the program ending. Window callbacks are optional, so they are tested before being
 * called here.
 */
#include "calscripts/ProgramScriptHost.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "calscripts/StationLink.h"
#include "caltables/CalCommands.h"
#include "caltables/CaliFunc.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultClass.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/Format.h"
#include "shared/FrameServices.h"
#include "shared/InstrumentCommand.h"
#include "shared/RunningExperiments.h"

namespace calscripts {

namespace {
// R must be the record type that belongs to the table number; ReadTable picks it. The record is
// filled first and turned into bytes only after an Ok transfer, so on failure the caller's
// `packed` keeps its earlier content.
template <class R>
bool ReadInto(const CalibrationContext& cal, int table, int16_t unit, std::string& packed) {
  R rec;
  if (ReadCalTable(cal.ui(), cal.commands, table, rec, unit) != CalTransfer::Ok) return false;
  packed = std::string(CalBytes(rec));
  return true;
}
// The reverse of ReadInto: the bytes are turned back into a record of type R before the transfer,
// so `packed` must hold the layout of that same type. Any outcome other than Ok comes back as
// false.
template <class R>
bool WriteFrom(const CalibrationContext& cal, int table, int16_t unit, const std::string& packed) {
  return WriteCalTable(cal.ui(), cal.commands, table, CalRecordFromBytes<R>(packed), unit) == CalTransfer::Ok;
}
}  // namespace

std::optional<std::string> WriteCalibrationRun(platform::Ui& ui, const platform::Clock& clock, SystemClass& system,
                                               ProjectClass& project, const CalTestStep& st, int16_t unit,
                                               const std::string& folder,
                                               const std::function<void(const std::string&)>& scheduleSaved) {
  // The names are fixed, so each step's files take the place of the previous step's in this
  // folder. ReadLastResult looks for the same cal.dat name, so the two must change together.
  const std::string tsc = (std::filesystem::path(folder) / "cal.tsc").string();
  const std::string exp = (std::filesystem::path(folder) / "cal.exp").string();
  const std::string dat = (std::filesystem::path(folder) / "cal.dat").string();
  const std::string fra = (std::filesystem::path(folder) / "cal.fra").string();

  ScheduleClass s;
  s.FileId("Galvora_Schedule");
  s.version("12");
  s.LastModDate = ::OleNow(clock);
  s.LastSaveLocation(tsc);
  s.StepCount = 1;
  StepClass& step = s.StepAt(0);
  step.FirmwareStepNumber = 1;
  step.StepType = StepTypeNormal;
  step.SubType = SignalConstant;
  step.Name("Test step");
  // A galvanostatic step is stored as mode 1, any other as 0; StartLevel takes the step's level
  // unchanged in both cases.
  step.mode = st.gstatMode ? 1 : 0;
  step.Repetitions = 0;
  step.StartLevel = st.level;
  step.NormalMode = true;
  step.NormalRate = st.rate;
  step.Duration = st.duration;
  step.DurationUnit = 0;
  step.UseFra = false;
  step.VoltageRange = st.voltageRange;
  step.CurrentRange = st.currentRange;
  step.BandWidth = st.bandwidth;
  step.VoltageBiasRejectMode = 1;
  step.CurrentBiasRejectMode = 1;
  step.ControlOutputAStatus = st.outputA;
  step.ControlOutputBStatus = st.outputB;
  step.ControlOutputCStatus = st.outputC;
  // A file that could not be written still holds the earlier step's: the
  // step stops here, its save having shown why.
  if (!s.Save(ui, tsc, scheduleSaved)) return std::nullopt;

  ExperimentClass e(project);
  e.SetFileId("Galvora_Experiment");
  e.SetVersion("11");
  e.SetLastModDate(::OleNow(clock));
  e.SetLastSaveLocation(exp);
  e.SetDataFile(dat);
  e.SetFraFile(fra);
  e.SetUnitCount(1);
  UnitClass& u = e.UnitAt(0);
  // The unit's settings come from the hardware list, and the loop then clears the configured mark
  // on its eight main channels. Without that, channels configured in the hardware list would stay
  // configured in this experiment beside the one under test.
  u.Copy(system.UnitAt(unit));
  for (int i = 0; i < 8; ++i) u.MainChannelAt(i).SetConfigured(false);
  // Script channels count from 1 and the unit's from 0: channel 3 is index 2. The step's channel
  // must therefore lie in 1 to 8.
  MainChannelClass& ch = u.MainChannelAt(st.channel - 1);
  ch.SetScheduleFilename(tsc);
  ch.SetConfigured(true);
  if (!e.Save(ui, exp)) return std::nullopt;
  return exp;
}

RunStart RunCalibrationStep(platform::Ui& ui, const platform::Clock& clock, RunControl& runs, const RunStarter& start, SystemClass& system, ProjectClass& project,
                            const CalTestStep& st, int16_t unit, const std::string& folder,
                            const std::function<void(const std::string&)>& scheduleSaved) {
  const std::optional<std::string> exp =
      WriteCalibrationRun(ui, clock, system, project, st, unit, folder, scheduleSaved);
  // Started from the earlier step's files, the run would record the earlier
  // step's schedule into cal.dat.
  if (!exp) return RunStart::Failed;
  // A negative slot means none is free. The files have been written by then, so a NoSlot result
  // still leaves this step's cal.tsc and cal.exp in the folder.
  const int slot = runs.FirstFreeSlot();
  if (slot < 0) {
    ui.MsgBox("You cannot run more than 16 at the same time", platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return RunStart::NoSlot;
  }
  // An empty starter is tested first, because calling an empty std::function throws; it counts as
  // a failed start.
  return start && start(slot, *exp) ? RunStart::Started : RunStart::Failed;
}

bool ReadCalibrationResult(const std::string& datFile, const datafiles::DataFileOptions& options, int unitNumber,
                           int channel, CalRunResult& result) {
  DataReaderClass reader(options);
  reader.Filename = datFile;
  if (!reader.OpenFile()) return false;
  const int32_t n = reader.GetResultCount(static_cast<int16_t>(unitNumber), static_cast<int16_t>(channel));
  ResultClass r;
  // At least two results are needed, since the last but one is wanted: with n = 5 result 4 is
  // read, with n = 1 the read fails without asking for any.
  const bool ok = n >= 2 && reader.GetResult(r, n - 1, true);
  // Closed before `ok` is looked at, so the file is released whether or not a result was found.
  reader.CloseFile();
  if (!ok) return false;
  // The values are matched by position, so this order must follow the field order of CalRunResult.
  result = {r.Voltage, r.Current, r.AuxVoltage1, r.AuxTemperature};
  return true;
}

ProgramScriptHost::ProgramScriptHost(ScriptState& state, platform::Dde& dde, const CalibrationContext& cal,
                                     RunControl& runs, ProjectClass& project, platform::Clock& clock,
                                     platform::Settings& settings)
    : state_(state), dde_(dde), cal_(cal), runs_(runs), project_(project), clock_(clock), settings_(settings) {
  // The handler captures `this`, so the connection is kept in a member and belongs to the host.
  // The early return keeps the message from appearing again when the script is already stopping.
  stopAll_ = runs_.StoppingAll().Connect([this] {
    if (state_.StopScript) return;
    state_.StopScript = true;
    AddText("Stopped by Stop All");
  });
}

void ProgramScriptHost::AddText(const std::string& line) {
  if (addText) addText(line);
}
// Without an appendLine callback the text goes to AddText, so a window that supplies just that one
// still shows it.
void ProgramScriptHost::AppendLine(const std::string& line) {
  if (appendLine)
    appendLine(line);
  else
    AddText(line);
}
void ProgramScriptHost::Beep() { cal_.ui().Beep(); }
platform::MsgResult ProgramScriptHost::MsgBox(const std::string& prompt, platform::MsgButtons buttons,
                                              platform::MsgIcon icon) {
  return cal_.ui().MsgBox(prompt, buttons, icon);
}
std::optional<std::string> ProgramScriptHost::InputBox(const std::string& prompt) {
  return cal_.ui().InputBox(prompt);
}
void ProgramScriptHost::Trace(const std::string& line) { DbgBox(line); }
void ProgramScriptHost::DoEvents() { cal_.ui().DoEvents(); }
// A wait inside the program's shut-down stops the script: its test no
// longer ends on its own, and nothing further may reach a unit.
void ProgramScriptHost::WaitDelay(int64_t ms) {
  platform::WaitDelay(ms);
  if (runs_.ProgramEnding) state_.StopScript = true;
}
int64_t ProgramScriptHost::NowMs() { return clock_.NowMs(); }
double ProgramScriptHost::OleNow() { return ::OleNow(clock_); }
platform::Ui& ProgramScriptHost::Prompts() { return cal_.ui(); }

bool ProgramScriptHost::SendCommand(int16_t unit, const std::string& command) {
  // The unit is made the current one in the hardware list before the command goes out, and it
  // stays selected afterwards. The reply and the error text are dropped; callers learn only
  // whether the command succeeded.
  cal_.system.SetUnitIndex(unit);
  std::string reply, error;
  return SendInstrumentCommand(cal_.commands, command, reply, unit, &error);
}

// The table number decides the record type, and with it the size and layout of the bytes returned.
// WriteTable uses the same mapping, so bytes read from a table fit a write to a table of the same
// kind.
bool ProgramScriptHost::ReadTable(int16_t unit, int table, std::string& packed) {
  switch (CalKindOfTable(table)) {
    case CalKind::Unit: return ReadInto<CalDataUnitType>(cal_, table, unit, packed);
    case CalKind::MainChannel: return ReadInto<CalDataMainChannelType>(cal_, table, unit, packed);
    case CalKind::AuxTChannel: return ReadInto<CalDataAuxTChannelType>(cal_, table, unit, packed);
    case CalKind::AuxVChannel: return ReadInto<CalDataAuxVChannelType>(cal_, table, unit, packed);
  }
  // Reached only if the kind is none of the four above; no transfer is tried then.
  return false;
}

bool ProgramScriptHost::WriteTable(int16_t unit, int table, const std::string& packed) {
  switch (CalKindOfTable(table)) {
    case CalKind::Unit: return WriteFrom<CalDataUnitType>(cal_, table, unit, packed);
    case CalKind::MainChannel: return WriteFrom<CalDataMainChannelType>(cal_, table, unit, packed);
    case CalKind::AuxTChannel: return WriteFrom<CalDataAuxTChannelType>(cal_, table, unit, packed);
    case CalKind::AuxVChannel: return WriteFrom<CalDataAuxVChannelType>(cal_, table, unit, packed);
  }
  return false;
}

namespace {
// The link with every transfer's text shown as it goes or comes.
class EchoDde : public platform::Dde {
 public:
  // Both arguments are held by reference, so the link and the callback must outlive this object.
  // SendDDE meets that by making it as a local around its own members.
  EchoDde(platform::Dde& inner, const std::function<void(const std::string&)>& show) : inner_(inner), show_(show) {}
  void Poke(const std::string& a, const std::string& t, const std::string& item, const std::string& text) override {
    // An outgoing text is shown before it is sent, so it is visible even if the transfer then
    // fails; a reply can be shown only once it has arrived.
    if (show_) show_(text);
    inner_.Poke(a, t, item, text);
  }
  std::string Request(const std::string& a, const std::string& t, const std::string& item) override {
    std::string r = inner_.Request(a, t, item);
    if (show_) show_(r);
    return r;
  }

 private:
  platform::Dde& inner_;
  const std::function<void(const std::string&)>& show_;
};
}  // namespace

std::string ProgramScriptHost::SendDDE(const std::string& request) {
  EchoDde link(dde_, stationText);
  // The time limit is taken from the settings at each request, so a changed setting counts from
  // the next one.
  return calscripts::SendDDE(link, *this, state_.StopScript, StationTimeLimitMs(settings_), request);
}

RunStart ProgramScriptHost::RunSchedule(const CalTestStep& step, int16_t unit) {
  return RunCalibrationStep(cal_.ui(), clock_, runs_, startRun, cal_.system, project_, step, unit, GetPathAppData(), scheduleSaved);
}
bool ProgramScriptHost::CalibrationRunInProgress() { return runs_.CalibrationRunInProgress; }
void ProgramScriptHost::SetCalibrationRunInProgress(bool on) { runs_.CalibrationRunInProgress = on; }
bool ProgramScriptHost::ReadLastResult(int unitNumber, int channel, CalRunResult& result) {
  // The folder must be the one RunSchedule passes on, as the run records its cal.dat there.
  return ReadCalibrationResult((std::filesystem::path(GetPathAppData()) / "cal.dat").string(), readerOptions,
                               unitNumber, channel, result);
}
void ProgramScriptHost::BringToFront() {
  if (bringToFront) bringToFront();
}
void ProgramScriptHost::ClearProgress() {
  if (clearProgress) clearProgress();
}
int16_t ProgramScriptHost::OptionCard(int16_t unit) { return cal_.system.UnitAt(unit).OptionCard(); }

void ProgramScriptHost::CreateDefaults(int16_t unit) {
  // The table command refuses while a script runs; this is the script's own call.
  cal_.state.CalTableCommandInProgress = false;
  CalCommandTarget target;
  target.unit = unit;
  // With no place callback the target gets an empty place.
  target.place = place ? place() : std::string();
  target.addText = [this](const std::string& l) { AddText(l); };
  CreateDefaultCalTables(cal_, target);
  // Raised again because the script run goes on after the defaults, and other table commands must
  // stay refused until it ends.
  cal_.state.CalTableCommandInProgress = true;
}

}  // namespace calscripts
