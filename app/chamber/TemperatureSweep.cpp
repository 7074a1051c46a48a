/*
 * Drives a temperature sweep from timer to timer. The start timer sets the sweep up and sends the
 * first set point, directly or as a ramp stepped by the ramp timer; the update timer then polls
 * until the chambers are stable and starts the point's run; the end-check timer waits for that run
 * to end and moves to the next point or the return temperature. currentPoint_ and rampState_ carry
 * the position between ticks. Chamber calls and messages can let the window close, so Stopped() is
 * tested again after them and before a timer is armed.
 */
#include "chamber/TemperatureSweep.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "chamber/SweepChecks.h"
#include "chamber/Tmpdrive.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/binio.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/GraphOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/Temperature.h"

namespace chamber {

using app::TcControlBlock;

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr const char* kTitle = "Temperature Sweep Progress";
constexpr int64_t kStartMs = 1000;
constexpr int64_t kUpdateMs = 5000;
constexpr int64_t kRampMs = 10000;

// "Error " + number + " " + description, as the sweep's messages end.
std::string ErrorLine(const std::exception& e) {
  // Exceptions other than AppError carry no number, so the cast gives null and the text shows 0.
  const auto* app = dynamic_cast<const platform::AppError*>(&e);
  return "Error " + std::to_string(app ? app->Number() : 0) + " " + e.what();
}

void ErrorBox(platform::Ui& ui, const std::string& text) { ui.MsgBox(text, MsgButtons::OK, MsgIcon::Critical); }

}  // namespace

// An empty setting falls back to a point; taking its first character would put a NUL into texts
// and file names.
char TemperatureSweep::Decimal() const { return context_.decimalChar.empty() ? '.' : context_.decimalChar[0]; }
std::string TemperatureSweep::General(float v) const { return SingleText(v, Decimal()); }
std::string TemperatureSweep::TwoDecimals(float v) const { return FormatNumber(v, "0.00", Decimal()); }
std::string TemperatureSweep::UnitText() const { return GetTemperatureUnits(Unit()); }

// ---- Grid -------------------------------------------------------------------

void SweepGrid::SetShape(int rows, int cols) {
  // Cells are stored row by row, so a change of column count moves them: going from 6 to 8 columns
  // takes row 1, column 0 from index 6 to index 8. The overlap is copied cell by cell, and new
  // cells start empty.
  std::vector<std::string> cells(static_cast<size_t>(rows * cols));
  for (int r = 0; r < rows && r < rows_; ++r)
    for (int c = 0; c < cols && c < cols_; ++c) cells[static_cast<size_t>(r * cols + c)] = Text(r, c);
  // The old shape must stay in place until the copy is done, because Text() finds the old cells
  // through cols_.
  rows_ = rows;
  cols_ = cols;
  cells_ = std::move(cells);
}

const std::string& SweepGrid::Text(int row, int column) const {
  return cells_.at(static_cast<size_t>(row * cols_ + column));
}

void SweepGrid::SetText(int row, int column, const std::string& text) {
  // Row and column are tested separately because a column past the end could still give an index
  // inside the array: column 6 of row 0 in a six-column grid is row 1's first cell.
  if (row < 0 || row >= rows_ || column < 0 || column >= cols_) throw platform::AppError(381, "Invalid Row value");
  cells_[static_cast<size_t>(row * cols_ + column)] = text;
}

// ---- Life -------------------------------------------------------------------

std::shared_ptr<TemperatureSweep> TemperatureSweep::Create(TemperatureControl& control, SweepRuns& runs,
                                                           const SweepContext& context) {
  // Tick and RunExperiment call shared_from_this(), which throws unless a shared_ptr already owns
  // the sweep, so a sweep has to be made through here.
  return std::shared_ptr<TemperatureSweep>(new TemperatureSweep(control, runs, context));
}

TemperatureSweep::TemperatureSweep(TemperatureControl& control, SweepRuns& runs, const SweepContext& context)
    : control_(control), runs_(runs), context_(context), experiment_(context.project) {
  // -1 marks a controller with no good reading yet. It is also what the temperature log shows for
  // that controller until its first good read.
  temperatureNow_.fill(-1.0F);
  // The timers only get their intervals and handlers here; nothing ticks until Form_Load starts
  // the first one.
  tmrStart.SetInterval(kStartMs);
  tmrUpdate.SetInterval(kUpdateMs);
  tmrRamp.SetInterval(kRampMs);
  tmrExpEndCheck.SetInterval(kEndCheckMs);
  tmrStart.OnTick([this] { Tick("tmrStart_Timer", &TemperatureSweep::tmrStart_Timer); });
  tmrUpdate.OnTick([this] { Tick("tmrUpdate_Timer", &TemperatureSweep::tmrUpdate_Timer); });
  tmrRamp.OnTick([this] { Tick("tmrRamp_Timer", &TemperatureSweep::tmrRamp_Timer); });
  tmrExpEndCheck.OnTick([this] { Tick("tmrExpEndCheck_Timer", &TemperatureSweep::tmrExpEndCheck_Timer); });
}

TemperatureSweep::~TemperatureSweep() = default;

void TemperatureSweep::Tick(const char* procedure, void (TemperatureSweep::*tick)()) {
  // The window may go while the tick waits in the message loop; the sweep
  // lives on until the tick returns.
  std::shared_ptr<TemperatureSweep> keep = shared_from_this();
  platform::Guard("frmTempMan", procedure, [&] { (this->*tick)(); });
}

void TemperatureSweep::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (view_) view_->CaptionChanged();
}

std::string TemperatureSweep::File() const { return TrimToFile(experimentFilename_); }
void TemperatureSweep::CaptionPlain() { SetCaption(std::string(kTitle) + " : " + File()); }
void TemperatureSweep::CaptionWith(const std::string& state) {
  SetCaption(std::string(kTitle) + " : " + File() + " (" + state + ")");
}

// A slot counts as used when its name is not blank. Used slots need not be adjacent, so loops go
// over all the slots and skip the others.
bool TemperatureSweep::Named(int slot) { return !TrimString(Controller(slot).Name()).empty(); }

TcControlBlock TemperatureSweep::Block(int slot) {
  TemperatureControllerClass& c = Controller(slot);
  return app::GetTemperatureControlBlock(c.CardNumber(), c.Address());
}

// Rows are numbered over the named controllers only: with slots 0 and 3 in use, slot 3 has row 2.
// ShowControllerRow records that row, so it has to run for a slot before a cell of the slot is
// set.
void TemperatureSweep::SetCell(int slot, int column, const std::string& text) {
  const int row = gridRow_[static_cast<size_t>(slot)];
  grid_.SetText(row, column, text);
  if (view_) view_->CellChanged(row, column);
}

// Called at load and again once the experiment has been read, when the humidity choice can differ.
// The humidity headings stand last, so a six-column grid simply leaves them out.
void TemperatureSweep::LayOutColumns() {
  const bool humidity = UsingHumidity();
  grid_.SetShape(grid_.Rows(), humidity ? 8 : 6);
  static const char* const headings[] = {"Controller", "Port",     "Address",  "Status",
                                         "Temp. Now",  "Target Temp.", "Hum. Now", "Target Hum."};
  for (int c = 0; c < grid_.Cols(); ++c) grid_.SetText(0, c, headings[c]);
  if (view_) view_->GridShapeChanged();
}

void TemperatureSweep::Form_Load() {
  LayOutColumns();
  sweepStopped_ = false;
  projectHold_ = std::make_unique<ProjectHold>(context_.project.Holds(), kHeldBySweep);
  stopAll_ = runs_.OnStopAll([this] { Tick("StopAll", &TemperatureSweep::StopAll); });
  tmrStart.Start();
}

void TemperatureSweep::btnClose_Click() {
  tmrExpEndCheck.Stop();
  tmrUpdate.Stop();
  Close();
}

// Form_Unload is called here directly, so the sweep is unloaded even when it has no view.
void TemperatureSweep::Close() {
  if (view_) view_->CloseWindow();
  Form_Unload();
}

// Ends the sweep as well as telling the user why, so a caller must return at once and leave the
// chambers alone.
void TemperatureSweep::Refuse(const std::string& message) {
  context_.ui().MsgBox(message, MsgButtons::OK, MsgIcon::Exclamation);
  sweepStopped_ = true;
  tmrExpEndCheck.SetInterval(0);
  tmrExpEndCheck.Stop();
  Close();
}

// ---- Set-up -----------------------------------------------------------------

void TemperatureSweep::CreateTemperatureLog() {
  // One column for each named controller, numbered by slot from 1: slots 0 and 2 give "Time,
  // Target K, TC1, TC3". WriteTemperaturesToFile goes through the slots in the same order, and the
  // two must stay in step.
  std::string header = "Time, Target K";
  for (int c = 0; c < kControllerSlots; ++c)
    if (Named(c)) header += ", TC" + std::to_string(c + 1);
  header += "\r\n";
  for (int n = 1;; ++n) {
    const std::string name = TemperatureLogName(experimentFilename_, n);
    if (FileExists(name)) continue;
    // Created only when no file of that name exists: an earlier log that
    // appears meanwhile is never written over.
    std::FILE* f = std::fopen(name.c_str(), "wbx");
    if (!f) {
      if (errno == EEXIST) continue;
      // Only a name that is already taken moves on to the next number. Going on after another
      // failure, such as a folder that cannot be written, would try numbers without end.
      throw platform::AppError(75, "Path/File access error: " + name + ": " + std::strerror(errno));
    }
    // Buffered data may reach the disk only at the close, so the close is checked as well, and it
    // happens even after a short write.
    const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) throw platform::AppError(57, "Device I/O error: " + name);
    tdfFilename_ = name;
    return;
  }
}

void TemperatureSweep::InitialiseAndSetFirstPoint() {
  try {
    experiment_.Load(context_.ui(), experimentFilename_);
    CaptionWith("Initialising");
    LayOutColumns();
    int16_t model = 0;
    if (!OneControllerModel(model)) return;
    // Kept before the first point runs, because RunExperiment replaces the experiment's own file
    // names with the point's. Building on those instead would pile one temperature suffix on
    // another.
    baseDataFile_ = CreateAbsolutePath(TrimString(experiment_.DataFile()));
    baseFraFile_ = CreateAbsolutePath(TrimString(experiment_.FraFile()));
    // The log has to exist before the first set point: a ramp begins by reading the temperatures,
    // and each completed reading pass appends a line.
    CreateTemperatureLog();
    temperatureNow_.fill(-1.0F);
    // The order matters: the file check uses the temperatures just read, and controllers are
    // booked only after the driver is loaded. The first step to fail has already ended the sweep,
    // and the rest are skipped.
    if (!ReadTemperaturePoints() || !FilesUsable() || !LoadDriverFor(model) || !BookControllers()) return;

    // Every chamber starts from a safe 25 'C.
    for (int c = 0; c < kControllerSlots; ++c) {
      if (Stopped()) return;
      if (!Named(c)) continue;
      TcControlBlock b = Block(c);
      control_.TcSetTemperature(b, 298.15F);
    }
    sweepRampRate_ = experiment_.RampRate();
    currentPoint_ = 0;
    if (UsingHumidity() && !SetHumidity(targetHumidities_[0])) return;
    if (!SetTemperature(targetTemperatures_[0])) return;
    // Started even when SetTemperature has only begun a ramp. That tick then reads the chambers
    // once and does not rearm, and the end of the ramp starts this timer again.
    if (!Stopped()) tmrUpdate.Start();
  } catch (const std::exception& e) {
    ErrorBox(context_.ui(), "An error occurred whilst starting to the temperature sweep\r\n" + ErrorLine(e));
  }
}

// ---- Set points and ramping ---------------------------------------------------

bool TemperatureSweep::SetTemperature(float nTarget) {
  try {
    CaptionWith("Setting temperature");
    DbgBox("SetTemperature : " + SingleText(nTarget) + " K");
    // rampState_ is 0 with no ramp, 1 while heating, 2 while cooling and 3 when the ramp's points
    // are used up and the target itself is due. Without the test for 3, that last call could plan
    // a fresh ramp from chambers still lagging behind.
    if (experiment_.UseRampRate() != 0 && rampState_ != 3) {
      GetTemperaturesNow();
      if (Stopped()) return false;
      // The ramp starts from this pass's good readings only: a chamber that
      // could not be read says nothing about where the chambers are.
      float sum = 0;
      int16_t good = 0;
      for (int c = 0; c < kControllerSlots; ++c) {
        if (!Named(c) || !readThisPass_[static_cast<size_t>(c)]) continue;
        sum += temperatureNow_[static_cast<size_t>(c)];
        ++good;
      }
      if (good > 0) {
        const float t0 = sum / static_cast<float>(good);
        DbgBox("Average temperature for " + std::to_string(good) + " controllers is " + SingleText(t0));
        // The period is taken from the ramp timer itself, so that step size and tick spacing
        // agree: 10000 ms is 10 s, which at 0.125 K/s makes steps of 1.25 K.
        const RampPlan plan = PlanRamp(t0, nTarget, sweepRampRate_, static_cast<float>(tmrRamp.Interval()) / 1000.0F);
        DbgBox(plan.heating ? "Target is higher than current temperature so we need to heat up"
                            : "Target is lower than current temperature so we need to cool down");
        DbgBox("Check ramp rate is not exceeded");
        DbgBox("Temperature now is " + SingleText(t0) + " K");
        DbgBox("Target is " + SingleText(nTarget) + " K");
        DbgBox("We need to change by " + SingleText(plan.change) + " K");
        DbgBox("The ramp rate is " + SingleText(sweepRampRate_) + " K/s (" + SingleText(DecodeRampRate(sweepRampRate_, Unit())) +
               " prefunit/minute)");
        // The minutes are cut to a whole number and one is added: 200 s is 3.33 minutes and shows
        // as ~4.
        DbgBox(std::string(plan.heating ? "The shortest time to rise in is " : "The shortest time to cool in is ") +
               SingleText(plan.shortestTime) + " seconds (~" +
               std::to_string(static_cast<int64_t>(plan.shortestTime / 60.0F) + 1) + " minutes)");
        if (!plan.ramp) {
          DbgBox("Close enough to setpoint to not use ramping : Going straight to setpoint");
        } else {
          DbgBox("This is larger than the interval so use " + std::to_string(plan.count) +
                 " intermediate steps, each lasting " + SingleText(plan.period) + " seconds");
          for (int32_t i = 0; i < plan.count; ++i) {
            // A very long ramp traces its first and last steps only.
            if (i < 50 || i >= plan.count - 50)
              DbgBox("Step " + std::to_string(i + 1) + " : " + SingleText(plan.Point(i)) + " K");
          }
          // Only the plan is stored here; the first intermediate point goes out at the timer's
          // first tick. True therefore means either that the target was sent or that a ramp has
          // begun, and callers tell the two apart by rampState_.
          ramp_ = plan;
          rampState_ = plan.heating ? 1 : 2;
          rampPointIndex_ = 0;
          tmrRamp.Start();
          return true;
        }
      } else {
        DbgBox("No controller could be read : Going straight to setpoint");
      }
    }
    CaptionPlain();
    for (int c = 0; c < kControllerSlots; ++c) {
      if (Stopped()) return false;
      if (!Named(c)) continue;
      TcControlBlock b = Block(c);
      // A controller that refuses the set point is reported, and the loop goes on to the others;
      // the method still returns true.
      if (!control_.TcSetTemperature(b, nTarget))
        context_.ui().MsgBox("SetPoint set failed", MsgButtons::OK, MsgIcon::Critical);
      SetCell(c, 3, "Stabilizing");
    }
    // Back to 0 also after a ramp's final point, which lets the update timer go on to the
    // stability check.
    rampState_ = 0;
    return true;
  } catch (const std::exception& e) {
    ErrorBox(context_.ui(), "An error occurred whilst setting the temperature\r\n" + ErrorLine(e));
    return false;
  }
}

// Humidity is never ramped: the target goes straight to every named controller, before the
// temperature of the same point is set.
bool TemperatureSweep::SetHumidity(float nTarget) {
  try {
    CaptionWith("Setting humidity");
    DbgBox("SetHumidity : " + SingleText(nTarget) + " %");
    CaptionPlain();
    for (int c = 0; c < kControllerSlots; ++c) {
      if (Stopped()) return false;
      if (!Named(c)) continue;
      TcControlBlock b = Block(c);
      if (!control_.TcSetHumidity(b, nTarget))
        context_.ui().MsgBox("SetPoint set failed", MsgButtons::OK, MsgIcon::Critical);
      SetCell(c, 3, "Stabilizing");
    }
    return true;
  } catch (const std::exception& e) {
    ErrorBox(context_.ui(), "An error occurred whilst setting the humidity\r\n" + ErrorLine(e));
    return false;
  }
}

void TemperatureSweep::tmrRamp_Timer() {
  // Stopped first and started again last, so the next interval counts from the end of this tick's
  // work and ticks do not pile up during slow chamber calls. The other timers follow the same
  // pattern.
  tmrRamp.Stop();
  if (Stopped()) return;
  // With a count of 3, the first three ticks send points 0 to 2 and the fourth comes here for the
  // target.
  if (rampPointIndex_ >= ramp_.count) {
    DbgBox("That was the last ramp point so do final point now");
    rampState_ = 3;
    if (!SetTemperature(targetTemperatures_.at(static_cast<size_t>(currentPoint_)))) return;
    // After an ordinary point the chambers must now settle; after the return temperature no run
    // follows, so the sweep closes.
    if (!returning_) {
      tmrUpdate.Start();
    } else {
      DbgBox("Ramped to safe return temperature, so quiting");
      Close();
    }
    return;
  }
  DbgBox("tmrRamp : point " + std::to_string(rampPointIndex_ + 1) + " out of " + std::to_string(ramp_.count));
  const float p = ramp_.Point(rampPointIndex_);
  const std::string status = std::string(rampState_ == 1 ? "Heating Up : Step " : "Cooling Down : Step ") +
                             std::to_string(rampPointIndex_ + 1) + "/" + std::to_string(ramp_.count);
  for (int c = 0; c < kControllerSlots; ++c) {
    if (Stopped()) return;
    if (!Named(c)) continue;
    TcControlBlock b = Block(c);
    control_.TcSetTemperature(b, p);
    SetCell(c, 3, status);
  }
  // Each ramp step also adds a log line, whose target column holds the point's final target, not
  // the intermediate one.
  GetTemperaturesNow();
  if (UsingHumidity()) GetHumiditiesNow();
  DbgBox("Now wait for the next ramp point in 10 seconds");
  ++rampPointIndex_;
  if (!Stopped()) tmrRamp.Start();
}

// ---- Read-back, stability and the log ------------------------------------------

bool TemperatureSweep::AreAllStable() {
  // The loop does not end at the first unstable controller, so that every row gets its status. A
  // stop part way returns false, which keeps the caller from starting a run.
  bool tempStable = true;
  bool humStable = true;
  const bool humidity = UsingHumidity();
  for (int c = 0; c < kControllerSlots; ++c) {
    if (Stopped()) return false;
    if (!Named(c)) continue;
    TcControlBlock b = Block(c);
    float ctl = 0, smp = 0;
    if (control_.TcTemperatureIs(b, ctl, smp) == 0) {
      tempStable = false;
      SetCell(c, 3, "Stabilizing");
    } else {
      SetCell(c, 3, "Stable");
    }
    if (humidity) {
      float h = 0;
      if (control_.TcHumidityIs(b, h) == 0) {
        humStable = false;
        SetCell(c, 3, "Stabilizing");
      } else {
        SetCell(c, 3, "Stable");
      }
    }
  }
  return tempStable && humStable;
}

void TemperatureSweep::GetTemperaturesNow() {
  try {
    DbgBox("GetTemperaturesNow");
    CaptionWith("Reading temperatures");
    // Clears only the marks of a good read, not the readings. SetTemperature averages the marked
    // slots, while the log and the run may still use an older reading.
    readThisPass_.fill(false);
    const float target = targetTemperatures_.at(static_cast<size_t>(currentPoint_));
    for (int c = 0; c < kControllerSlots; ++c) {
      // Leaving here also skips the log line, so a pass cut short is not logged.
      if (Stopped()) return;
      if (!Named(c)) continue;
      TcControlBlock b = Block(c);
      float ctl = 0, smp = 0;
      control_.TcTemperatureIs(b, ctl, smp);
      // A failed read keeps the slot's last reading.
      if (b.InstrumentError == 0 && b.GpibError == 0) {
        temperatureNow_[static_cast<size_t>(c)] = ctl;
        readThisPass_[static_cast<size_t>(c)] = true;
        SetCell(c, 4, TwoDecimals(KelvinToPreferedTemperatureUnits(ctl, Unit())) + " " + UnitText());
        DbgBox(File() + " TC " + std::to_string(c) + " Stabilizing : Temp now = " + SingleText(ctl));
      }
      SetCell(c, 5, General(KelvinToPreferedTemperatureUnits(target, Unit())) + " " + UnitText());
    }
    CaptionPlain();
    WriteTemperaturesToFile();
  } catch (const std::exception& e) {
    ErrorBox(context_.ui(), "An error occurred whilst getting the temperatures\r\n" + ErrorLine(e));
  }
}

void TemperatureSweep::GetHumiditiesNow() {
  try {
    DbgBox("GetHumiditiesNow");
    CaptionWith("Reading humidities");
    const bool humidity = UsingHumidity();
    for (int c = 0; c < kControllerSlots; ++c) {
      if (Stopped()) return;
      if (!Named(c)) continue;
      TcControlBlock b = Block(c);
      float h = 0;
      control_.TcHumidityIs(b, h);
      if (!humidity) continue;
      if (b.InstrumentError == 0 && b.GpibError == 0) {
        humidityNow_[static_cast<size_t>(c)] = h;
        SetCell(c, 6, TwoDecimals(h) + " %");
        DbgBox(File() + " TC " + std::to_string(c) + " Stabilizing : Humidity now = " + SingleText(h));
      }
      SetCell(c, 7, General(targetHumidities_.at(static_cast<size_t>(currentPoint_))) + " %");
    }
    CaptionPlain();
  } catch (const std::exception& e) {
    ErrorBox(context_.ui(), "An error occurred whilst getting the humidities\r\n" + ErrorLine(e));
  }
}

void TemperatureSweep::WriteTemperaturesToFile() {
  // Failures to write are shown to the user but not thrown, so the sweep goes on without that
  // line.
  std::string line = GeneralDateText(OleNow(context_.clock())) + ", " +
                     SingleText(targetTemperatures_.at(static_cast<size_t>(currentPoint_)), Decimal());
  for (int c = 0; c < kControllerSlots; ++c)
    if (Named(c)) line += ", " + SingleText(temperatureNow_[static_cast<size_t>(c)], Decimal());
  line += "\r\n";
  std::FILE* f = nullptr;
  try {
    f = binio::OpenForAppend(tdfFilename_);
  } catch (const binio::IoError& e) {
    ErrorBox(context_.ui(), "Error writing temperature data to file\r\n" + std::string(e.what()));
    return;
  }
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Saved before fclose, which may change errno.
  const int err = errno;
  // The close stands first in the condition so that it runs even when the write has failed.
  if (std::fclose(f) != 0 || !ok)
    ErrorBox(context_.ui(), "Error writing temperature data to file\r\n" + std::string(std::strerror(ok ? errno : err)));
}

// ---- The sequencer ----------------------------------------------------------

void TemperatureSweep::tmrStart_Timer() {
  tmrStart.Stop();
  if (Stopped()) return;
  InitialiseAndSetFirstPoint();
}

void TemperatureSweep::tmrUpdate_Timer() {
  tmrUpdate.Stop();
  DbgBox("tmrUpdate");
  if (Stopped()) return;
  GetTemperaturesNow();
  if (UsingHumidity()) GetHumiditiesNow();
  // The window may have closed while the chambers were read: a closed
  // sweep starts no run.
  if (Stopped()) return;
  // The ramp timer is in charge now and starts this timer again after its final point.
  if (rampState_ == 1 || rampState_ == 2) return;
  if (AreAllStable() && !Stopped()) {
    // This timer stays off while the run lasts; the end-check timer takes over.
    RunExperiment(experimentFilename_);
    return;
  }
  if (!Stopped()) tmrUpdate.Start();
}

void TemperatureSweep::RunExperiment(const std::string& sFilename) {
  std::shared_ptr<TemperatureSweep> keep = shared_from_this();
  try {
    DbgBox("RunExperiment " + sFilename);
    CaptionWith("Running experiment");
    context_.ui().DoEvents();
    // Stop All (or the window's close) in that yield: no run starts.
    if (Stopped()) return;
    // Cleared before anything can fail, so that the handler below can tell a point with no run,
    // which halts the sweep, from one whose run is already going.
    runSlot_ = -1;
    ownRun_ = nullptr;
    runSlot_ = runs_.FirstFreeSlot();
    if (runSlot_ < 0) {
      context_.ui().MsgBox("You cannot run more than " + std::to_string(16) + " experiments at the same time.",
                            MsgButtons::OK, MsgIcon::Exclamation);
      Halt();
      return;
    }
    // Selects the point whose temperature the next line reads; that temperature names both data
    // files and the graphs.
    experiment_.SetTemperaturePointIndex(static_cast<int16_t>(currentPoint_));
    const float t = experiment_.TemperaturePoint();
    const int16_t unit = Unit();
    const char dec = Decimal();
    experiment_.SetDataFile(PointDataFile(baseDataFile_, t, ".dat", unit, dec));
    experiment_.SetFraFile(PointDataFile(baseFraFile_, t, ".fra", unit, dec));
    const std::optional<std::string> pointFile = SavePointFile();
    if (!pointFile) return HaltUnsaved(t);
    // A run that did not start has told the user why: the sweep halts
    // without a message of its own. The point's files are filed under the
    // sweep's experiment, whatever name the point file had to take.
    startingRun_ = true;
    const bool started = runs_.StartRun(runSlot_, *pointFile, experimentFilename_);
    startingRun_ = false;
    NotePointFileSaved();
    if (!started) {
      Halt();
      return;
    }
    RunningExperiment* run = runs_.RunIn(runSlot_);
    if (run) {
      // The file names are noted along with the pointer so that OwnRunGoesOn can recognise this
      // run later.
      ownRun_ = run;
      ownRunFile_ = run->ExperimentFile();
      ownRunData_ = run->DataFile();
      const bool last = currentPoint_ == pointCount_ - 1;
      const std::string title = "Temperature = " + General(KelvinToPreferedTemperatureUnits(t, Unit())) + UnitText();
      runs_.PrepareGraphs(*run, last || context_.graph.PreserveTempSweepGraphs, title, "Real-time Graph : " + File());
    }
    // Stop All came while the run was being started: a start that had not
    // started its channels ended (it returned false, above); one that had
    // started them is stopped now, as the runs Stop All reached were.
    if (haltedByStopAll_) {
      if (run) runs_.StopRun(runSlot_);
      return;
    }
    // The window closed while the run was being started: the run goes on
    // by itself and the sweep arms nothing more.
    if (Stopped() || !run) return;
    tmrExpEndCheck.SetInterval(kEndCheckMs);
    tmrExpEndCheck.Start();
  } catch (const std::exception& e) {
    // Repeated here because an exception from StartRun skips the line that clears it.
    startingRun_ = false;
    ErrorBox(context_.ui(), "An error occurred whilst starting the experiment\r\n" + ErrorLine(e));
    if (!ownRun_) Halt();
  }
}

bool TemperatureSweep::OwnRunGoesOn() {
  if (runSlot_ < 0 || !ownRun_) return false;
  RunningExperiment* inSlot = runs_.RunIn(runSlot_);
  // Only a run still in the slot can be asked: the own run's object is
  // looked at only while the slot holds it.
  if (inSlot != ownRun_) return false;
  // The same address is not proof enough: a later run may be allocated where the ended one was, so
  // both file names must match too.
  return inSlot->ExperimentFile() == ownRunFile_ && inSlot->DataFile() == ownRunData_;
}

void TemperatureSweep::tmrExpEndCheck_Timer() {
  tmrExpEndCheck.Stop();
  DbgBox("tmrExpEndCheck");
  if (haltedByStopAll_) return WatchStoppedRun();
  if (Stopped()) return;
  GetTemperaturesNow();
  const bool humidity = UsingHumidity();
  if (humidity) GetHumiditiesNow();
  if (Stopped()) return;
  if (!OwnRunGoesOn()) {
    ownRun_ = nullptr;
    if (view_) view_->PointEnded();
    // Points count from 0: with three points, index 2 is the last, and only then is the return
    // temperature considered.
    if (currentPoint_ == pointCount_ - 1) {
      if (experiment_.UseReturnTemperature() != 0) {
        returning_ = true;
        const float ret = experiment_.ReturnTemperature();
        // Put in the last point's place because the grid, the log and the end of a ramp all take
        // their target from the current point.
        targetTemperatures_[static_cast<size_t>(currentPoint_)] = ret;
        SetTemperature(ret);
      }
      // A ramp to the return temperature closes the window at its end;
      // otherwise the sweep has nothing more to do.
      if (rampState_ != 1 && rampState_ != 2) Finish();
      return;
    }
    // Advanced before the set points go out, since the readings taken while a ramp is planned look
    // up their target by this index.
    ++currentPoint_;
    if (humidity && !SetHumidity(targetHumidities_[static_cast<size_t>(currentPoint_)])) return;
    if (!SetTemperature(targetTemperatures_[static_cast<size_t>(currentPoint_)])) return;
    if (rampState_ == 1 || rampState_ == 2) return;
    if (!Stopped()) tmrUpdate.Start();
    return;
  }
  // The run gets the readings of one controller only, the first named slot; the loop ends there.
  // Without humidity the flag stays false and PassReadings leaves the run's humidity fields
  // untouched.
  ChamberReadings r;
  for (int c = 0; c < kControllerSlots; ++c) {
    if (!Named(c)) continue;
    r.tempNow = temperatureNow_[static_cast<size_t>(c)];
    r.tempTarget = targetTemperatures_[static_cast<size_t>(currentPoint_)];
    r.humidity = humidity;
    if (humidity) {
      r.humNow = humidityNow_[static_cast<size_t>(c)];
      r.humTarget = targetHumidities_[static_cast<size_t>(currentPoint_)];
    }
    break;
  }
  // OwnRunGoesOn has just found this run still in its slot, and the pointer may be followed only
  // after that check.
  runs_.PassReadings(*ownRun_, r);
  if (!Stopped()) tmrExpEndCheck.Start();
}

}  // namespace chamber
