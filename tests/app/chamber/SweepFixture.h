#pragma once
// A temperature sweep on a fake chamber driver, fake runs and fake timers:
// an experiment file with chamber controllers in a temporary folder, the
// hardware list holding the same controllers, and the clock moved by the
// test.
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include "FakeChamberDriver.h"
#include "SweepContext.h"
#include "chamber/TemperatureSweep.h"
#include "chamber/Tmpdrive.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "shared/Options.h"
#include "shared/RunningExperiments.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"

namespace chambertest {

// A point's run as the sweep sees it.
struct FakeRun : RunningExperiment {
  std::string file, data;
  int readingsPassed = 0;
  chamber::ChamberReadings last;
  bool graphsKept = false;
  int graphsPrepared = 0;
  std::string graphTitle, graphCaption;
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return file; }
  std::string DataFile() const override { return data; }
};

class FakeRuns : public chamber::SweepRuns {
 public:
  int FirstFreeSlot() override {
    for (int s = 0; s < 16; ++s)
      if (!slots[static_cast<size_t>(s)]) return s;
    return -1;
  }
  bool StartRun(int slot, const std::string& file, const std::string& under) override {
    started.push_back(file);
    filedUnder.push_back(under);
    // The run records into the data file of the point experiment file.
    ExperimentClass e;
    e.Load(platform::ui(), file);
    dataFiles.push_back(TrimString(e.DataFile()));
    fraFiles.push_back(TrimString(e.FraFile()));
    if (duringStart) duringStart();
    if (refuse) return false;
    auto run = std::make_unique<FakeRun>();
    run->file = file;
    run->data = dataFiles.back();
    slots[static_cast<size_t>(slot)] = std::move(run);
    return true;
  }
  RunningExperiment* RunIn(int slot) override { return slots.at(static_cast<size_t>(slot)).get(); }
  void PassReadings(RunningExperiment& run, const chamber::ChamberReadings& r) override {
    auto& f = static_cast<FakeRun&>(run);
    f.last = r;
    ++f.readingsPassed;
  }
  void PrepareGraphs(RunningExperiment& run, bool keep, const std::string& title,
                     const std::string& caption) override {
    auto& f = static_cast<FakeRun&>(run);
    f.graphsKept = keep;
    f.graphTitle = title;
    f.graphCaption = caption;
    ++f.graphsPrepared;
  }
  FakeRun* Run(int slot) { return slots.at(static_cast<size_t>(slot)).get(); }
  // The run ends: its tidy-up empties the slot.
  void End(int slot) { slots.at(static_cast<size_t>(slot)).reset(); }
  // Another experiment's run in the slot.
  void Occupy(int slot, const std::string& file = "/elsewhere/other.exp") {
    auto run = std::make_unique<FakeRun>();
    run->file = file;
    run->data = "/elsewhere/other.dat";
    slots.at(static_cast<size_t>(slot)) = std::move(run);
  }

  bool ProgramEnding() override { return programEnding; }
  platform::Connection OnStopAll(std::function<void()> halt) override { return stopAll->Connect(std::move(halt)); }
  void StopRun(int slot) override { stopped.push_back(slot); }

  std::array<std::unique_ptr<FakeRun>, 16> slots;
  std::vector<std::string> started, filedUnder, dataFiles, fraFiles;
  bool refuse = false;
  // The shut-down has begun.
  bool programEnding = false;
  std::function<void()> duringStart;
  // The program's Stop All (held apart, so that the fake can be assigned a
  // new one), and the slots whose runs the sweep stopped.
  std::shared_ptr<platform::Signal<>> stopAll = std::make_shared<platform::Signal<>>();
  std::vector<int> stopped;
};

// One chamber controller of the experiment and of the hardware list.
struct Ctl {
  int slot = 0;
  std::string name;
  std::string uid;
  int16_t model = 0;
  int16_t card = -1;
  int32_t address = 1;
  std::string comment = "chamber";
};

struct SweepSpec {
  std::vector<Ctl> controllers;
  std::vector<float> temps;
  std::vector<float> hums;
  bool humidity = false;
  bool ramp = false;
  float rate = 0;
  bool useReturn = false;
  float returnK = 293.15F;
  // Under the test's folder unless absolute: a sweep checks that each
  // point's data file has a folder before it starts.
  std::string dataFile = "data/cell.dat";
  std::string fraFile = "";
  std::string fileName = "sweep.exp";
};

// Records what the window would show and closes as the window does.
struct RecordingView : chamber::SweepView {
  std::vector<std::string> captions;
  int closes = 0;
  int layouts = 0;
  std::shared_ptr<chamber::TemperatureSweep> holder;  // the window's hold on its sweep
  chamber::TemperatureSweep* sweep = nullptr;
  void CaptionChanged() override { captions.push_back(sweep->Caption()); }
  void GridShapeChanged() override {}
  void CellChanged(int, int) override {}
  void LayOut() override { ++layouts; }
  void CloseWindow() override {
    ++closes;
    sweep->Form_Unload();
    sweep->SetView(nullptr);
    holder.reset();
  }
};

class SweepFixture : public ::testing::Test {
 protected:
  SweepFixture() {
    savedOptions_ = Options();
    Options().TemperatureUnit = 0;
    Options().PreserveTempSweepGraphs = false;
    ResetTheSystem();
    std::filesystem::create_directories(dir / "appdata");
    // The shipped drivers and settings files the selection copies.
    dir.Write("program/libkestrova.so", "kestrova");
    dir.Write("program/libpolvenn.so", "polvenn");
    dir.Write("data/Kestrova.set", "%TStabPeriod = 20\n");
    dir.Write("data/Polvenn.set", "");
  }
  ~SweepFixture() override {
    Options() = savedOptions_;
    ResetTheSystem();
  }

  // Writes the experiment, lists its controllers in the hardware list and
  // makes the sweep (not yet loaded).
  void Make(const SweepSpec& spec) {
    ExperimentClass e;
    e.SetFileId(kIdExperiment);
    e.SetVersion(kVerExperiment);
    int16_t count = 0;
    for (const Ctl& c : spec.controllers) {
      TemperatureControllerClass& t = e.TemperatureControllerAt(c.slot);
      t.SetName(c.name);
      t.SetComment(c.comment);
      t.SetUniqueId(c.uid);
      t.SetModel(c.model);
      t.SetCardNumber(c.card);
      t.SetAddress(c.address);
      TemperatureControllerClass& listed = TheSystem().TemperatureControllerAt(count);
      listed.Copy(t);
      ++count;
      if (c.card < 0) chambers.At(app::GetTemperatureControlBlock(c.card, c.address).Port, c.address);
    }
    e.SetTemperatureControllerCount(count);
    e.SetUsingTemperatureControl(1);
    e.SetUsingHumidityControl(spec.humidity ? 1 : 0);
    e.SetNumTemperaturePoints(static_cast<int16_t>(spec.temps.size()));
    for (size_t i = 0; i < spec.temps.size(); ++i) {
      e.SetTemperaturePointIndex(static_cast<int16_t>(i));
      e.SetTemperaturePoint(spec.temps[i]);
      e.SetHumidityPoint(i < spec.hums.size() ? spec.hums[i] : 50.0F);
    }
    e.SetUseRampRate(spec.ramp ? 1 : 0);
    e.SetRampRate(spec.rate);
    e.SetUseReturnTemperature(spec.useReturn ? 1 : 0);
    e.SetReturnTemperature(spec.returnK);
    e.SetDataFile(spec.dataFile.empty() || spec.dataFile[0] == '/' ? spec.dataFile : dir / spec.dataFile);
    e.SetFraFile(spec.fraFile);
    expFile = dir / spec.fileName;
    ASSERT_TRUE(e.Save(platform::ui(), expFile));
    sweep = chamber::TemperatureSweep::Create(control, runs, testsupport::SessionSweepContext());
    sweep->SetExperimentFilename(expFile);
  }
  // Loads the window and lets the start timer set the sweep up.
  void Start() {
    sweep->Form_Load();
    clock.Advance(1000);
  }

  bool AnyTimerArmed() const {
    return sweep->tmrStart.Active() || sweep->tmrUpdate.Active() || sweep->tmrRamp.Active() ||
           sweep->tmrExpEndCheck.Active();
  }
  bool Booked(const std::string& uid) {
    for (int s = 0; s < SystemClass::kTemperatureControllerSlots; ++s) {
      TemperatureControllerClass& t = TheSystem().TemperatureControllerAt(s);
      if (TrimString(t.UniqueId()) == uid) return t.InUse();
    }
    return false;
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::TempDir::Read(sweep->TdfFilename()));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  // Set points one chamber received, in order.
  std::vector<std::string> SetPointsOf(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& s : chambers.setPoints)
      if (s.rfind(key + " ", 0) == 0) out.push_back(s.substr(key.size() + 1));
    return out;
  }

  testsupport::TempDir dir;
  testsupport::FakeClock clock;
  testsupport::FakeTimers timers{clock};
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  FakeChambers chambers;
  chamber::TemperatureControl control{std::make_unique<FakeLoader>(chambers), []() -> platform::Ui& { return platform::ui(); }, dir / "appdata", dir / "program",
                                      dir / "data"};
  FakeRuns runs;
  std::string expFile;
  std::shared_ptr<chamber::TemperatureSweep> sweep;

 private:
  OptionsType savedOptions_;
};

}  // namespace chambertest
