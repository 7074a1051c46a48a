// Writes the fuzz targets' first inputs with the model's own savers, so the
// seeds always have the layout the program writes today:
//   <folder>/hardware/   the default hardware list (Ethernet and GPIB)
//   <folder>/schedule/   a schedule with a normal, a rest and an impedance step
//   <folder>/experiment/ an experiment on one unit with a chamber sweep
//   <folder>/project/    a project holding that schedule and experiment
// Usage: fuzz_seedwriter <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "platform/Settings.h"
#include "schedule/Schedule.h"
#include "shared/GnrlFunc.h"

namespace fs = std::filesystem;

namespace {

bool WriteHardwareLists(const fs::path& folder) {
  for (int16_t mode : {0, 1}) {
    // The default list is what a first start makes: Load without a file.
    SystemClass list;
    list.SetCommsMode(mode);
    list.Load();
    if (!list.Save()) return false;
    fs::rename(SystemClass::HardwareFilePath(), folder / (mode == 0 ? "ethernet.cfg" : "gpib.cfg"));
  }
  return true;
}

bool WriteSchedule(const std::string& path) {
  ScheduleClass s;
  s.FileId(kIdSchedule);
  s.version(kVerSchedule);
  s.Comment("Seed schedule");
  const int16_t types[] = {StepTypeNormal, StepTypeRest, StepTypeImpedance};
  const char* const names[] = {"Charge", "Rest", "Impedance"};
  for (int i = 0; i < 3; ++i) {
    StepClass& step = s.StepAt(i);
    step.Name(names[i]);
    step.StepType = types[i];
    step.Duration = 60.0f * static_cast<float>(i + 1);
    step.ExitStepIndex = 0;
    step.ExitStep().Quantity = 1;
    step.ExitStep().Condition = 1;
    step.ExitStep().Value = 4.2f;
  }
  s.StepCount = 3;
  return s.Save(path);
}

bool WriteExperiment(const std::string& path) {
  ExperimentClass e;
  e.SetFileId(kIdExperiment);
  e.SetVersion(kVerExperiment);
  e.SetComment("Seed experiment");
  e.SetDataFile("\\run1.dat");
  e.SetFraFile("\\run1.fra");
  UnitClass& unit = e.UnitAt(0);
  unit.SetUniqueId("btu01");
  unit.SetName("Norvane 7350E");
  e.SetUnitCount(1);
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyVoltageUpperLimit(4.3f);
  e.SetUsingTemperatureControl(-1);
  e.SetNumTemperaturePoints(3);
  for (int16_t i = 0; i < 3; ++i) {
    e.SetTemperaturePointIndex(i);
    e.SetTemperaturePoint(273.15f + 10.0f * i);
    e.SetHumidityPoint(40.0f);
  }
  return e.Save(path);
}

bool WriteProject(const fs::path& folder, std::string schedule, std::string experiment) {
  ProjectClass p;
  p.CreateDefault();
  p.SetName("Seed project");
  p.SetLastSaveLocation((folder / "seed.gvp").string());
  p.AddFile(schedule, "", false, false);
  p.AddFile(experiment, "", false, false);
  return p.Save((folder / "seed.gvp").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  // Settings in memory; the hardware list is saved in its seed folder.
  // Messages go to standard error through the headless Ui.
  platform::MemorySettings settings;
  platform::SetSettings(&settings);
  DataFolderPath = (out / "hardware").string();
  try {
    for (const char* kind : {"hardware", "schedule", "experiment", "project"}) fs::create_directories(out / kind);
    const std::string schedule = (out / "project" / "charge.tsc").string();
    const std::string experiment = (out / "project" / "cycle.exp").string();
    const bool ok = WriteHardwareLists(out / "hardware") && WriteSchedule(schedule) &&
                    WriteExperiment(experiment) && WriteProject(out / "project", schedule, experiment);
    if (!ok) {
      std::fprintf(stderr, "fuzz_seedwriter: a document could not be saved (see the message above)\n");
      return 1;
    }
    // The schedule and experiment stay beside the project that names them
    // and are also the seeds of their own readers.
    fs::copy_file(schedule, out / "schedule" / "charge.tsc", fs::copy_options::overwrite_existing);
    fs::copy_file(experiment, out / "experiment" / "cycle.exp", fs::copy_options::overwrite_existing);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seedwriter: %s\n", e.what());
    return 1;
  }
  return 0;
}
