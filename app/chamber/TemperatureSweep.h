#pragma once
// One temperature sweep: an experiment run once per chamber set point. The
// sweep drives every chamber controller of the experiment to each point's
// temperature (and humidity), ramping when asked, waits until all are
// stable, runs the experiment with the point's own data files, logs the
// chamber readings to a .tdf file and finally sends the chambers to the
// return temperature. Four timers of the program's Timer service carry it
// from step to step on the user-interface thread; the progress window
// (frmTempMan) only shows the grid and caption held here.
//
// A sweep is always held by a shared_ptr (Create): while a point's run is
// being started the message loop runs, the window may close, and the sweep
// stays alive until that start has returned, then arms nothing more.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chamber/SweepPlan.h"
#include "experiment/Exp.h"
#include "experiment/ProjectHold.h"
#include "platform/FreshName.h"
#include "platform/Signal.h"
#include "platform/Timer.h"
#include "platform/Ui.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentOptions.h"
#include "shared/TemperatureControl.h"
#include "shared/ViewOptions.h"

class RunningExperiment;
namespace platform {
class Clock;
}
class RunControl;
class SystemClass;

namespace chamber {

class TemperatureControl;

inline constexpr int kControllerSlots = 96;
// How often a point's run is looked at while it goes (milliseconds).
inline constexpr int64_t kEndCheckMs = 5000;

// The chamber values a sweep hands the run of its point while it goes on:
// those of the first named controller (kelvin, percent).
struct ChamberReadings {
  float tempNow = 0;
  float tempTarget = 0;
  bool humidity = false;
  float humNow = 0;
  float humTarget = 0;
};

// How a sweep starts its points' runs and watches them. The program's is
// the run control (run slots, the creator protocol, the run's chamber
// fields and live graphs); tests put a fake in its place.
class SweepRuns {
 public:
  virtual ~SweepRuns() = default;
  // The first free run slot, -1 when all are taken.
  virtual int FirstFreeSlot() = 0;
  // Starts the point experiment file as a run in that free slot, its files
  // filed in the project under the sweep's experiment file `filedUnder`;
  // false after a refusal (the user has been told, the slot is free again).
  virtual bool StartRun(int slot, const std::string& experimentFile, const std::string& filedUnder) = 0;
  // The run in the slot, nullptr when it is free.
  virtual RunningExperiment* RunIn(int slot) = 0;
  virtual void PassReadings(RunningExperiment& run, const ChamberReadings& readings) = 0;
  // The run's live graphs: kept with the title and caption (the last point,
  // or every point when the option keeps them), else closed when the run
  // ends, with the caption.
  virtual void PrepareGraphs(RunningExperiment& run, bool keep, const std::string& title,
                             const std::string& caption) = 0;
  // The program has begun to end: its shut-down turns the chambers'
  // heaters off and ends the chamber driver.
  virtual bool ProgramEnding() = 0;
  // Calls `halt` at each Stop All, before any run is stopped, for as long
  // as the connection is kept.
  virtual platform::Connection OnStopAll(std::function<void()> halt) = 0;
  // Stops the run in the slot as the Stop Experiment menu does.
  virtual void StopRun(int slot) = 0;
};

// The run control's: the slots of `runs`; `startRun` starts the experiment
// file in a slot, its files filed under `filedUnder` (the program's run
// service), true when it started.
using StartRunInSlot =
    std::function<bool(int slot, const std::string& experimentFile, const std::string& filedUnder)>;
std::unique_ptr<SweepRuns> MakeProgramSweepRuns(RunControl& runs, StartRunInSlot startRun);

// What a sweep uses of the program around it, handed in by whoever starts
// it: the hardware list whose controllers it books, the project whose last
// experiment file the sweep's experiment loads and saves set, the temperature unit
// it shows (view options), whether every point's graphs are kept (graph
// options), the other chamber driver (instrument options), and the user's
// decimal character as the program keeps it (empty: ".").
struct SweepContext {
  SystemClass& system;
  ProjectClass& project;
  const ViewOptionsType& view;
  const GraphOptionsType& graph;
  const InstrumentOptionsType& instrument;
  const std::string& decimalChar;
  // The prompt port the sweep's messages go to, reached at each message.
  std::function<platform::Ui&()> ui;
  // The clock the temperatures file's lines are dated with.
  std::function<platform::Clock&()> clock;
};

// What the progress window does for the sweep.
class SweepView {
 public:
  virtual ~SweepView() = default;
  virtual void CaptionChanged() = 0;
  // Rows, columns or headings changed.
  virtual void GridShapeChanged() = 0;
  virtual void CellChanged(int row, int column) = 0;
  // Lays the window out again (rows were added).
  virtual void LayOut() = 0;
  // Unloads the window; the window calls Form_Unload as it goes.
  virtual void CloseWindow() = 0;
  // The sweep has ended: nothing is left to stop.
  virtual void SweepFinished() {}
  // A point's run has ended and the sweep goes on with the chambers.
  virtual void PointEnded() {}
};

// The progress grid: row 0 the headings, then one row per named controller.
class SweepGrid {
 public:
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  void SetShape(int rows, int cols);
  const std::string& Text(int row, int column) const;
  void SetText(int row, int column, const std::string& text);

 private:
  int rows_ = 1;
  int cols_ = 6;
  std::vector<std::string> cells_ = std::vector<std::string>(6);
};

class TemperatureSweep : public std::enable_shared_from_this<TemperatureSweep> {
 public:
  static std::shared_ptr<TemperatureSweep> Create(TemperatureControl& control, SweepRuns& runs,
                                                  const SweepContext& context);
  ~TemperatureSweep();
  TemperatureSweep(const TemperatureSweep&) = delete;
  TemperatureSweep& operator=(const TemperatureSweep&) = delete;

  void SetView(SweepView* view) { view_ = view; }

  const std::string& ExperimentFilename() const { return experimentFilename_; }
  void SetExperimentFilename(const std::string& path) { experimentFilename_ = path; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const SweepGrid& Grid() const { return grid_; }

  // ---- The window's life ----------------------------------------------
  // The window loaded: grid headings, sweep not stopped, the start timer
  // armed.
  void Form_Load();
  // The Stop Tests button: stability and end-of-run checks stop, the
  // window closes without a question.
  void btnClose_Click();
  // Closes the window (through the view when there is one).
  void Close();
  // The window goes: the sweep stops, its timers stop, the controllers it
  // booked are free again. Runs once.
  void Form_Unload();
  // Stop All: the sweep halts wherever it is (no further set point, no
  // further point, no run), its caption says so, and its chambers hold the
  // set point they have until the window is closed. The point experiment
  // file goes once the point's run, stopped by Stop All, has ended.
  void StopAll();

  // ---- The sweep's steps ----------------------------------------------
  void InitialiseAndSetFirstPoint();
  // Sends the target to every controller, or plans a ramp towards it.
  // False when the target was neither sent nor ramped to (an error, or the
  // sweep stopped meanwhile): the sweep then halts.
  bool SetTemperature(float nTarget);
  bool SetHumidity(float nTarget);
  bool AreAllStable();
  void GetTemperaturesNow();
  void GetHumiditiesNow();
  void WriteTemperaturesToFile();
  void RunExperiment(const std::string& sFilename);

  // ---- Timer ticks ----------------------------------------------------
  void tmrStart_Timer();
  void tmrUpdate_Timer();
  void tmrRamp_Timer();
  void tmrExpEndCheck_Timer();

  // ---- State ----------------------------------------------------------
  int32_t PointCount() const { return pointCount_; }
  int32_t CurrentPoint() const { return currentPoint_; }
  int RunSlot() const { return runSlot_; }
  int16_t RampState() const { return rampState_; }
  int32_t RampPointIndex() const { return rampPointIndex_; }
  int32_t RampPointCount() const { return ramp_.count; }
  const RampPlan& Ramp() const { return ramp_; }
  bool Returning() const { return returning_; }
  bool SweepStopped() const { return sweepStopped_; }
  // Stop All has halted the sweep.
  bool HaltedByStopAll() const { return haltedByStopAll_; }
  // The last point's run has ended and the chambers have their last set
  // point: the sweep does nothing more.
  bool Finished() const { return finished_; }
  const std::string& TdfFilename() const { return tdfFilename_; }
  float TemperatureNow(int slot) const { return temperatureNow_.at(static_cast<size_t>(slot)); }
  float HumidityNow(int slot) const { return humidityNow_.at(static_cast<size_t>(slot)); }
  int16_t GridRow(int slot) const { return gridRow_.at(static_cast<size_t>(slot)); }
  const std::vector<float>& TargetTemperatures() const { return targetTemperatures_; }
  ExperimentClass& SweepExperiment() { return experiment_; }
  bool UsingHumidity() { return experiment_.UsingHumidityControl() != 0; }

  platform::Timer tmrStart;
  platform::Timer tmrUpdate;
  platform::Timer tmrRamp;
  platform::Timer tmrExpEndCheck;

 private:
  // The start's parts; each false after refusing the sweep (or closing).
  bool OneControllerModel(int16_t& model);
  bool ReadTemperaturePoints();
  bool FilesUsable();
  bool LoadDriverFor(int16_t model);
  bool BookControllers();
  bool ShowControllerRow(int c, int row);
  TemperatureSweep(TemperatureControl& control, SweepRuns& runs, const SweepContext& context);
  // Texts in the user's decimal form and temperature unit.
  char Decimal() const;
  int16_t Unit() const { return context_.view.TemperatureUnit; }
  std::string General(float v) const;
  std::string TwoDecimals(float v) const;
  std::string UnitText() const;

  std::string File() const;
  void CaptionPlain();
  void CaptionWith(const std::string& state);
  bool Named(int slot);
  TemperatureControllerClass& Controller(int slot) { return experiment_.TemperatureControllerAt(slot); }
  app::TcControlBlock Block(int slot);
  void SetCell(int slot, int column, const std::string& text);
  void LayOutColumns();
  // Tells the user why the set-up stops and closes the window.
  void Refuse(const std::string& message);
  void CreateTemperatureLog();
  bool OwnRunGoesOn();
  // The sweep has ended by itself: it says so, its timers stop, its
  // controllers and point experiment file are released.
  void Finish();
  // The sweep stops: every timer is still.
  void StopSweep();
  // The sweep has stopped, or stops now because the program has begun to
  // end: from then on it asks the chambers nothing, so that nothing goes
  // to the chamber driver after the shut-down has ended it.
  bool Stopped();
  // The point's run did not start: the sweep arms nothing more and its
  // caption says so and why.
  void Halt(const std::string& why = "the experiment did not start");
  // The experiment file of the point at `point` (kelvin) could not be
  // saved (the save has shown its error): the sweep halts naming the point.
  void HaltUnsaved(float point);
  // The controllers this sweep booked are free again (once).
  void ReleaseControllers();
  // After Stop All the end-of-run tick only waits for the point's run,
  // which Stop All has stopped, to end; then the point file goes.
  void WatchStoppedRun();
  // Saves the point's experiment to the sweep's point experiment file and
  // returns its path. The file is made under a name nothing held (the
  // first free one of "<experiment>.tmp", "<experiment>.2.tmp", ...), so a
  // file of the user's of that name is never written over. None when the
  // save failed (it has shown why): the file still holds the earlier
  // point's experiment.
  std::optional<std::string> SavePointFile();
  // The point's run has been started from the point file (and may have
  // saved the experiment there again): what the name holds now is the
  // sweep's.
  void NotePointFileSaved();
  // The point experiment file goes once no point's run uses it, and only
  // while its name still holds the file the sweep (or its run) saved.
  void RemovePointFile();
  // Runs a timer tick with the sweep kept alive and errors reported.
  void Tick(const char* procedure, void (TemperatureSweep::*tick)());

  TemperatureControl& control_;
  SweepRuns& runs_;
  SweepContext context_;
  SweepView* view_ = nullptr;
  std::string experimentFilename_;
  std::string caption_ = "Temperature Sweep Progress";
  SweepGrid grid_;

  int32_t pointCount_ = 0;
  std::vector<float> targetTemperatures_;
  std::vector<float> targetHumidities_;
  int32_t currentPoint_ = 0;
  bool finished_ = false;
  int runSlot_ = -1;
  std::string tdfFilename_;
  float sweepRampRate_ = 0;
  // The base names of the points' data files, as full paths read against
  // the project the sweep started in.
  std::string baseDataFile_;
  std::string baseFraFile_;
  // The sweep keeps its project from its start to its end: every point
  // records into and is filed in the project it started in.
  std::unique_ptr<ProjectHold> projectHold_;
  std::array<int16_t, kControllerSlots> gridRow_{};
  bool sweepStopped_ = false;
  std::array<float, kControllerSlots> temperatureNow_{};
  std::array<float, kControllerSlots> humidityNow_{};
  // Slots whose temperature read of the latest pass succeeded.
  std::array<bool, kControllerSlots> readThisPass_{};
  int16_t rampState_ = 0;
  RampPlan ramp_;
  int32_t rampPointIndex_ = 0;
  bool returning_ = false;
  bool unloaded_ = false;
  // Stop All has halted the sweep; halted_ also when a point's run did
  // not start (Halt).
  bool haltedByStopAll_ = false;
  bool halted_ = false;
  // A point's run is being started (the message loop runs meanwhile).
  bool startingRun_ = false;
  platform::Connection stopAll_;
  ExperimentClass experiment_;
  // The point experiment file this sweep made, and the file it saved there.
  std::string pointFile_;
  binio::FileStamp pointMade_;

  // The run of the current point, as it was when it started: the point has
  // ended once its slot holds anything else.
  RunningExperiment* ownRun_ = nullptr;
  std::string ownRunFile_;
  std::string ownRunData_;
};

}  // namespace chamber
