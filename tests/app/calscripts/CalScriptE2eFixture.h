#pragma once
// What end-to-end tests of calibration scripts share: the real engine and a
// simulated unit on 127.0.0.1 as unit 0 of the hardware list, the simulated
// calibration station on a socket of the test's own with its calibrator in
// place of the cell of channel 1, the program's script host and Start.
//
// The host keeps time of its own: every wait of a script (the station's
// one-second polls, WAITFORTESTEND's passes and its settling pause) moves
// that clock on at once and lets the engine's host loop run for a moment of
// real time, so the unit's test step (on its scaled time) runs as it would
// while the script waits, and no test sleeps through a protocol pause. The
// program's own clock (the service set's: a run's waits and timers) runs on
// the unit's time scale.
//
//   class MyE2e : public calscripttest::CalScriptE2e {};
//   TEST_F(MyE2e, ...) {
//     StartWith({"CHANNEL 1", "RUN", "WAITFORTESTEND", "END"});
//     EXPECT_EQ(progress.back(), "End of script file. Tests complete.");
//   }
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datafiles/SessionDataFiles.h"
#include "calscripts/CalScript.h"
#include "calscripts/CalStart.h"
#include "calscripts/ProgramScriptHost.h"
#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/LocalDde.h"
#include "contexts/ProgramRunContext.h"
#include "platform/Settings.h"
#include "run/RunSeams.h"
#include "session/SessionRuns.h"
#include "shared/Folders.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "sim/SimulatedStation.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/StandInServices.h"
#include "../link_e2e/EngineE2e.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"

namespace calscripttest {

// How long of real time a program wait of `ms` serves the engine's loop:
// a moment for the short protocol pauses; a little more for the one-second
// waits (the station's polls, which it counts rather than times, and a
// run's tidy-up); the settling pause after a test longest, so the engine
// has finished with the unit even on a loaded machine.
inline int64_t RealServeMs(int64_t ms) {
  if (ms >= 2000) return 200;
  if (ms >= 1000) return 50;
  return std::clamp<int64_t>(ms, 0, 20);
}

// The unit runs a script's test step, and the program its waits and timers,
// kTimeScale times as fast as real time: a step of two seconds lasts half a
// second, longer than the program's start takes to hear the unit's answer
// to the trigger on a loaded machine, so the step never ends before its
// run has started.
inline constexpr double kTimeScale = 4;

// The program's script host on a clock of its own (see above).
class E2eScriptHost : public calscripts::ProgramScriptHost {
 public:
  E2eScriptHost(calscripts::ScriptState& state, platform::Dde& dde, gctl::SimpleHostLoop& loop)
      : ProgramScriptHost(state, dde, SessionCalibrationContext(), Runs(), Project(), platform::clock(), platform::settings()),
        loop_(loop) {
    startRun = [](int slot, const std::string& exp) {
      return app::Service<app::RunService>().StartExperimentInSlot(slot, exp);
    };
    readerOptions = datafiles::ProgramDataFileOptions();
  }
  void WaitDelay(int64_t ms) override {
    now_ += std::max<int64_t>(ms, 0);
    loop_.RunFor(RealServeMs(ms));
  }
  int64_t NowMs() override { return now_; }

 private:
  gctl::SimpleHostLoop& loop_;
  int64_t now_ = 0;
};

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Lines one to a line, for a failure's message.
inline std::string Listing(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

class CalScriptE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    env.Set("XDG_DATA_HOME", dir / "xdg");
    env.Set("GALVORA_STATION_SOCKET", dir / "station/labview-dde.sock");
    Project().CreateDefault(GetPathMyData());
    ClearCalData();
    TheSystem().UnitAt(0).SetOptionCard(0);  // main-channel tables only
    sim.Schedules().SetTimeScale(kTimeScale);
    station = std::make_unique<gsim::SimulatedStation>(platform::StationSocketPath("labview", "dde"));
    ASSERT_TRUE(station->Listening());
    station->SetProcessingPolls(1);
    gsim::ConnectCalibrator(*station, sim, 1);

    appData = GetPathAppData();
    std::filesystem::create_directories(logFolder);
    std::ofstream(std::filesystem::path(appData) / "resistor.dat", std::ios::binary)
        << "Reference resistors\r\nR0.1:0.10002\r\nR1:1.00001\r\nR10:10.0003\r\nR100:99.998\r\nR1K:1000.02\r\n"
           "R10K:10001.5\r\n";
    host.addText = [this](const std::string& line) { progress.push_back(line); };
    host.appendLine = [this](const std::string& line) { polls.push_back(line); };
  }
  void TearDown() override {
    Runs().RemoveAll();
    ClearCalData();
    station.reset();
    EngineE2e::TearDown();
  }

  // Writes the script and runs Start on unit 0 with the serial number.
  void StartWithFile(const std::filesystem::path& script, const std::string& serial = "A1") {
    calscripts::StartInputs in;
    in.serial = serial;
    in.serialPath = logFolder.string();
    in.scriptFile = script.string();
    in.autoMode = true;
    in.unit = 0;
    in.appDataFolder = appData;
    in.programFolder = appData;
    calscripts::StartScript({Calibration(), run}, state, host, in);
  }
  void StartWith(const std::vector<std::string>& lines, const std::string& serial = "A1") {
    const std::filesystem::path script = dir / "script.txt";
    std::ofstream f(script, std::ios::binary);
    for (const auto& l : lines) f << l << "\r\n";
    f.close();
    StartWithFile(script, serial);
  }
  bool Shown(const std::string& line) const {
    return std::find(progress.begin(), progress.end(), line) != progress.end();
  }
  // A constant of a table in the unit's flash.
  float FlashConstant(int table, size_t location) {
    const std::string t = sim.CalTables().Table(table);
    float v = 0;
    if (location + 4 <= t.size()) std::memcpy(&v, t.data() + location, 4);
    return v;
  }

  testsupport::ScopedEnv env;
  // A script's runs go without analysers, graph windows or the graph
  // update timer.
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
  // The script starts its runs through the run service, as in the program.
  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  platform::MemorySettings settings;
  testsupport::ScopedSettings scopedSettings{&settings};
  platform::ScaledClock programClock{kTimeScale};
  testsupport::ScopedClock scopedClock{&programClock};
  std::unique_ptr<gsim::SimulatedStation> station;
  platform::LocalDde dde;
  calscripts::ScriptState state;
  calscripts::ScriptRunState run;
  E2eScriptHost host{state, dde, loop};
  std::string appData;
  std::filesystem::path logFolder = dir / "logs";
  std::vector<std::string> progress;  // the progress list
  std::vector<std::string> polls;     // the station transfers' lines
};

}  // namespace calscripttest
