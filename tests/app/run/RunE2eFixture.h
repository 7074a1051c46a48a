#pragma once
// What end-to-end tests of runs on the simulated unit share: the options
// that give a run one live graph and nothing to answer, a one-step rest
// schedule, an experiment on channel 1 of the listed unit 0, and readers of
// a data file's summary and tail; RunE2e puts them on the engine fixture.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "formats/DatFile.h"
#include "graph/GraphServices.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "run/RunSeams.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/GraphOptions.h"
#include "shared/RunningExperiments.h"
#include "support/StandInServices.h"
#include "../link_e2e/EngineE2e.h"
#include "session/SessionOptions.h"

namespace runtest {

// A run without the parts that serve it in the program: no stand-alone
// analysers, no graph windows (its live graphs are window-less), no graph
// update timer.
using RunStandIns = testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService>;

// A run shows one live graph and asks nothing about it.
inline void UseOneLiveGraph() {
  GraphOptions().ShowNewGraph = true;
  GraphOptions().ShowSecondGraph = false;
  GraphOptions().ShowThirdGraph = false;
  GraphOptions().PromptForGraphSetup = false;
  GraphOptions().AutoArrange = false;
  GraphOptions().CloseGraph = false;
}

// One rest step of ten minutes, which the unit runs on its scaled time.
inline bool WriteRestSchedule(const std::filesystem::path& path) {
  ScheduleClass s;
  s.FileId("Galvora_Schedule");
  StepClass& step = s.StepAt(0);
  step.Name("Rest");
  step.StepType = StepTypeRest;
  step.NormalMode = true;
  step.NormalRate = 2;
  step.Duration = 600;
  step.FirmwareStepNumber = 1;
  s.StepCount = 1;
  return s.Save(platform::ui(), path);
}

// An experiment on channel 1 of the listed unit 0 running `schedule` and
// recording into `data`, with wide voltage safety limits.
inline void SetUpChannelOneExperiment(ExperimentClass& e, const std::string& schedule, const std::string& data) {
  e.SetFileId("Galvora_Experiment");
  UnitClass& u = e.UnitAt(0);
  UnitClass& listed = TheSystem().UnitAt(0);
  u.SetName(listed.Name());
  u.SetUniqueId(listed.UniqueId());
  u.SetCardNumber(4);
  e.SetUnitCount(1);
  MainChannelClass& ch = u.MainChannelAt(0);
  ch.SetConfigured(true);
  ch.SetScheduleFilename(schedule);
  e.SetDataFile(data);
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyVoltageUpperLimit(10);
  e.SetSafetyVoltageLowerEnabled(-1);
  e.SetSafetyVoltageLowerLimit(-10);
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string Tail(const std::string& path, size_t n) {
  const std::string bytes = FileBytes(path);
  return bytes.size() < n ? bytes : bytes.substr(bytes.size() - n);
}

// What the summary at the end of a data file says of unit 0 and its
// channel 1: whether the unit took part, and how many results it has.
struct Summary {
  bool whole = false;
  int16_t unitPresent = 0;
  int32_t results = 0;
};
inline Summary SummaryOf(const std::string& path) {
  const std::string b = FileBytes(path);
  Summary s;
  if (b.size() < formats::kDatHeaderBytes + formats::kSummaryHeadBytes + formats::kSummaryTailBytes) return s;
  if (b.compare(b.size() - 4, 4, formats::kSummaryTag) != 0) return s;
  auto i32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(k)]);
    return static_cast<int32_t>(v);
  };
  const int64_t at = i32(b.size() - 8);
  if (at < formats::kDatHeaderBytes || at + formats::kSummaryHeadBytes > static_cast<int64_t>(b.size())) return s;
  s.whole = true;
  s.unitPresent = static_cast<int16_t>(i32(static_cast<size_t>(at)) & 0xFFFF);
  s.results = i32(static_cast<size_t>(at) + 2 * formats::kSummaryUnits + 4 * formats::kSummaryCells);
  return s;
}

// The engine fixture with one live graph, an empty project and the rest
// schedule in the test folder; every run is removed at the end.
class RunE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    UseOneLiveGraph();
    Project().CreateDefault(GetPathMyData());
    ASSERT_TRUE(WriteRestSchedule(dir / "rest.tsc"));
  }
  void TearDown() override {
    Runs().RemoveAll();
    Project().CreateDefault(GetPathMyData());
    EngineE2e::TearDown();
  }

  // The experiment file `name` on channel 1 of the simulated unit.
  std::string WriteExperiment(const std::string& name, const std::string& data) {
    ExperimentClass e;
    SetUpChannelOneExperiment(e, dir / "rest.tsc", data);
    const std::string path = dir / name;
    EXPECT_TRUE(e.Save(platform::ui(), path));
    return path;
  }
  MainChannelClass& Channel() { return TheSystem().UnitAt(0).MainChannelAt(0); }
  // Only a guard against a run that never ends: generous, so a loaded
  // machine running many tests at once still sees the run through.
  bool RunUntilFree(int slot) {
    return loop.RunUntil([&] { return !Runs().SlotInUse(slot); }, 60000);
  }
  RunStandIns standIns;
};

}  // namespace runtest
