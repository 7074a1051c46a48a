#pragma once
// One running experiment: the run in one of the 16 run slots of the run
// owner, whose slot number is its experiment id in the engine and the
// ExperimentID of every channel it books. It loads and checks the
// experiment, maps it into the engine, books the hardware, opens the live
// graphs, has the schedules transmitted, starts and triggers the run,
// feeds the live graphs while it goes, and stops and tidies up at the end.
//
// The object has no window. Its entry points from outside (engine events,
// timers, the Stop menu) reach it through the owner's Call, so it is never
// destroyed under one of its own operations; TidyUp ends by leaving its
// slot, and the owner destroys it once the outermost call has returned.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "experiment/Exp.h"
#include "platform/Ui.h"
#include "run/ExperimentRun.h"
#include "run/RunContext.h"
#include "run/RunRules.h"
#include "run/UnitMap.h"
#include "shared/RunningExperiments.h"

class ScheduleClass;
class SystemClass;
class frmExpRunning;

namespace platform {
class Ui;
}

namespace run {

// The checks and hardware steps a run takes from the parts that own them:
// schedule loading, validation, the engine map, the calibration check,
// booking, transmission and release. A test may put its own in place of
// one.
struct RunSteps {
  std::function<bool(frmExpRunning&)> loadSchedules{};
  std::function<bool(frmExpRunning&)> validateExperiment{};
  std::function<bool(frmExpRunning&, ScheduleClass&)> validateSchedule{};
  std::function<bool(frmExpRunning&)> checkBeforeFiles{};
  std::function<bool(frmExpRunning&)> programMap{};
  std::function<void(frmExpRunning&)> checkCalibration{};
  std::function<void(frmExpRunning&)> book{};
  std::function<bool(frmExpRunning&)> transmit{};
  std::function<void(frmExpRunning&)> release{};
};
RunSteps DefaultRunSteps();

}  // namespace run

namespace graph {
class GraphDisplay;
class GraphRun;
}  // namespace graph

class frmExpRunning : public run::ExperimentRun {
 public:
  // `context`: what the run works with, for its whole life.
  explicit frmExpRunning(const run::RunContext& context);
  ~frmExpRunning() override;
  frmExpRunning(const frmExpRunning&) = delete;
  frmExpRunning& operator=(const frmExpRunning&) = delete;

  // ---- The run --------------------------------------------------------
  const run::RunContext& Context() const { return context_; }
  // Loads the experiment file and starts it; false after any failure (the
  // user has been told why, and what was set up has been tidied up).
  // Called once, by the creator, after the object holds its slot; the
  // run is admitted to the program's runs once its checks have passed.
  // `namesFolder`, when given, is the folder the experiment's
  // project-relative names are read against in place of the project
  // folder (ExperimentClass::SetNamesFolder).
  bool StartExperiment(const std::string& sFilename, const std::string& namesFolder = {});
  // The experiment being run, with its own copies of the hardware records.
  ExperimentClass& ExperimentBeingRun() override { return experiment_; }
  const ExperimentClass& ExperimentBeingRun() const override { return experiment_; }
  int16_t MySlotNumber() const override { return slot_; }
  void SetMySlotNumber(int16_t slot) { slot_ = slot; }
  // The experiment the run's files are filed under in the project, named
  // by its creator (a temperature sweep's experiment file); empty: the
  // experiment file's own (run::ParentExperimentFile).
  void SetFiledUnder(const std::string& experimentFile) { filedUnder_ = experimentFile; }
  // Which system unit (and engine instrument id) and analyser each unit
  // and analyser slot of the experiment is: built when the experiment has
  // taken over the hardware list's current values, used for every unit
  // the run reaches.
  run::RunMaps& Maps() { return maps_; }
  const run::RunMaps& Maps() const { return maps_; }
  // The system unit of experiment unit slot u, -1 when it has none.
  int SystemUnit(int u) const { return maps_.units.System(u); }

  bool ExperimentFinished() const override { return finished_; }
  bool ExperimentStopping() const override { return stopping_; }
  // The run's start completed and counts in ExperimentsRunning.
  bool Counted() const { return counted_; }
  // "Starting Experiment...", then the experiment file's name with
  // " - Running", and " - Finished" after the tidy-up.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }

  // ---- Live graphs ----------------------------------------------------
  bool HasRealTimeGraph() const { return has_[0]; }
  void SetHasRealTimeGraph(bool v) { has_[0] = v; }
  bool HasRealTimeGraph2() const { return has_[1]; }
  void SetHasRealTimeGraph2(bool v) { has_[1] = v; }
  bool HasExtraImpedanceGraph() const { return has_[2]; }
  void SetHasExtraImpedanceGraph(bool v) { has_[2] = v; }
  // The live graph of a kind (0 first DC graph, 1 second DC graph, 2
  // impedance graph) while its flag is set and its window is open.
  graph::GraphDisplay* LiveGraphOf(int kind) const;
  LiveGraph* Graph() override;
  LiveGraph* Graph2() override;
  LiveGraph* Graph3() override;
  void PlotPointInRealTimeFRA() override;
  void PrepareSweepGraphs(bool keep, const std::string& title, const std::string& caption) override;

  // The steps the run takes from the parts that own them.
  run::RunSteps steps = run::DefaultRunSteps();

  // ---- Operations -----------------------------------------------------
  int16_t NumActiveChannels() const override { return numActive_; }
  void SetNumActiveChannels(int16_t n) { numActive_ = n; }
  void RefreshExperiment() override;
  void RefreshMultisinePlots(int16_t& iUnit, int16_t& iChan, int16_t& iStep) override;
  void StopExperiment() override;
  void TidyUp() override;
  void ConvertRealTimeGraphsToHistoric();
  bool TriggerChannels();

  std::string ExperimentFile() const override { return experimentFile_; }
  // The DC data file the run records into; none once the engine has
  // closed it at the run's end. Both files are full paths, fixed when the
  // start has settled them (before that, the experiment's names read
  // against the folder it reads them against): the project the user opens
  // later never moves them.
  std::string DataFile() const override;
  std::string FraFile() const override;
  platform::FileIdentity DataFileIdentity() const override { return dataFileIdentity_; }
  bool ReadyToMakeFiles() override;
  void EndImpedanceFileAtProgramEnd() override;
  // The engine has created the run's data files: what the .dat file is is
  // read now and kept.
  void DataFileCreated();

 private:
  class GraphLink;
  // The start after the experiment file has loaded; false at any exit.
  bool StartLoaded(const std::string& sFilename);
  // The start once the run is admitted: files, engine map, bookings,
  // transmission, the engine's start and the channels' start.
  bool StartAdmitted(const std::string& sFilename);
  // Steps of the start: the channels' schedules checked, the windows of
  // the started run shown.
  bool ValidateChannelSchedules();
  void ShowStartedRun(platform::Ui& ui);
  // At a check of the start: false when the start goes no further. A run
  // ended meanwhile (an engine event in one of the start's yields) is left
  // as it is; one a stop reached ends through the start's exit, telling the
  // user nothing.
  bool GoesOn();
  // Reports a start exit and, past the load, tidies the run up; false.
  // `message` replaces the exit's own message when not empty.
  bool Exit(run::StartExit exit, const std::string& message = {});
  void OpenLiveGraphs();
  bool StartEngineExperiment();
  void FileRunInProject(const std::string& sFilename);
  // Fixes the full paths of the run's data files once their names are
  // settled.
  void SettleFilePlaces();
  // The settled place, or before it is settled the stored name read
  // against the folder the experiment's names are read against.
  std::string PlaceOf(const std::string& stored, const std::string& settled) const;
  void RemoveFraJobs(SystemClass& system);
  // The tidy-up itself (TidyUp, the start's exits).
  void EndRun();
  // Leaves the slot once the run has finished; a run still going refuses.
  void Unload();

  run::RunContext context_;
  ExperimentClass experiment_;
  run::RunMaps maps_;
  std::string experimentFile_;
  std::string filedUnder_;
  std::string dataPlace_;
  std::string fraPlace_;
  std::string caption_ = "Starting Experiment...";
  int16_t slot_ = -1;
  int16_t numActive_ = 0;
  bool finished_ = false;
  bool stopping_ = false;
  bool counted_ = false;
  bool tidying_ = false;
  // The start sequence is under way; the engine has started the run's
  // experiment.
  bool starting_ = false;
  bool engineStarted_ = false;
  // The start has begun to send the channels' start strings: a stop from
  // now on stops them.
  bool triggerSent_ = false;
  // The tidy-up has deleted the engine's experiment, which closed the
  // run's files: readers may open them (the live graphs turned historic).
  bool filesClosed_ = false;
  // A calibration script started this run (CalibrationRunInProgress was
  // set when it started).
  bool calibrationRun_ = false;
  // The last check before the files (ReadyToMakeFiles) made, and refused.
  bool filesChecked_ = false;
  bool filesRefused_ = false;
  platform::FileIdentity dataFileIdentity_;
  std::array<bool, 3> has_{};
  // The live graph windows (first DC, second DC, impedance) and the
  // window-less graphs the run keeps when no windows are offered.
  std::array<std::weak_ptr<graph::GraphDisplay>, 3> graphs_{};
  std::array<std::unique_ptr<graph::GraphDisplay>, 3> kept_{};
  std::shared_ptr<GraphLink> link_;
};
