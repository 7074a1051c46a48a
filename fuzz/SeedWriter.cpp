// Writes the fuzz targets' first inputs with the model's own savers, so the
// seeds always have the layout the program writes today:
//   <folder>/hardware/   the default hardware list (Ethernet and GPIB) and a
//                        list with an analyser, a chamber controller and a
//                        power booster
//   <folder>/schedule/   a schedule with a normal, a rest, an impedance and a
//                        loop step
//   <folder>/experiment/ an experiment on one unit with an analyser, a
//                        chamber controller, a power booster and a sweep
//   <folder>/project/    a project holding that schedule and experiment
//   <folder>/graph/      a graph with two traces, one on the Y2 axis
//   <folder>/records/    each item record of that list alone (a kind byte
//                        and the record)
// Each seed is written in the targets' packed form (PackedInput.h): a few
// hundred bytes that unpack to the whole document.
// Usage: fuzz_seedwriter <folder>
//        fuzz_seedwriter --unpack <input> <document>   (to open a finding
//        of a packed target with the program)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PackedInput.h"
#include "platform/CurrentUi.h"
#include "platform/ServicesOf.h"
#include "session/SessionOptions.h"

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "graph/GraphConfig.h"
#include "hardware/System.h"
#include "platform/ServiceSet.h"
#include "platform/binio.h"
#include "platform/Settings.h"
#include "schedule/Schedule.h"
#include "shared/FileIds.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Replaces a document by its packed form.
void PackInPlace(const fs::path& path) { WriteFile(path, fuzzsupport::Pack(ReadFile(path))); }

// One item of every kind besides the units, named so that they count.
template <class Owner>
void AddOtherItems(Owner& o) {
  o.FraAt(0).SetName("Analyser 3315");
  o.FraAt(0).SetUniqueId("fra01");
  o.FraAt(0).SetAssignedToUnit(0);
  o.TemperatureControllerAt(0).SetName("Chamber");
  o.TemperatureControllerAt(0).SetUniqueId("tc01");
  o.TemperatureControllerAt(0).SetAddress(1);
  o.PowerBoosterAt(0).SetName("Booster");
  o.PowerBoosterAt(0).SetUniqueId("pb01");
  o.PowerBoosterAt(0).SetAssignedToMainChannel(0);
}

template <class Item>
void WriteRecord(const fs::path& path, uint8_t kind, Item& item) {
  binio::BinWriter w;
  if (!item.Save(w)) throw std::runtime_error("cannot write the record of " + path.string());
  std::vector<uint8_t> bytes{kind};
  const std::vector<uint8_t> packed = fuzzsupport::Pack(w.Take());
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  WriteFile(path, bytes);
}

// The kind bytes are those of the record target.
void WriteRecords(SystemClass& list, const fs::path& folder) {
  WriteRecord(folder / "unit", 0, list.UnitAt(0));
  WriteRecord(folder / "fra", 1, list.FraAt(0));
  WriteRecord(folder / "chamber", 2, list.TemperatureControllerAt(0));
  WriteRecord(folder / "booster", 3, list.PowerBoosterAt(0));
}

bool WriteHardwareLists(const fs::path& folder) {
  for (int16_t mode : {0, 1, 2}) {
    // The default list is what a first start makes: Load without a file.
    SystemClass list;
    list.SetDataFolder([] { return GetPathMyData(); });
    list.SetPrompt([]() -> platform::Ui& { return platform::UiOf(platform::CurrentServices()); });
    list.SetCommsMode(mode == 0 ? 0 : 1);
    list.Load();
    if (mode == 2) {
      AddOtherItems(list);
      list.SetFraCount(1);
      list.SetTemperatureControllerCount(1);
      list.SetPowerBoosterCount(1);
      WriteRecords(list, folder.parent_path() / "records");
    }
    if (!list.Save()) return false;
    const char* names[] = {"ethernet.cfg", "gpib.cfg", "items.cfg"};
    fs::rename(SystemClass::HardwareFilePath(GetPathMyData()), folder / names[mode]);
  }
  return true;
}

bool WriteSchedule(const std::string& path) {
  ScheduleClass s;
  s.FileId(kIdSchedule);
  s.version(kVerSchedule);
  s.Comment("Seed schedule");
  const int16_t types[] = {StepTypeNormal, StepTypeRest, StepTypeImpedance, StepTypeLoop};
  const char* const names[] = {"Charge", "Rest", "Impedance", "Repeat"};
  for (int i = 0; i < 4; ++i) {
    StepClass& step = s.StepAt(i);
    step.Name(names[i]);
    step.StepType = types[i];
    step.Duration = 60.0f * static_cast<float>(i + 1);
    step.ExitStepIndex = 0;
    step.ExitStep().Quantity = 1;
    step.ExitStep().Condition = 1;
    step.ExitStep().Value = 4.2f;
  }
  s.StepCount = 4;
  return s.Save(platform::ui(), path);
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
  AddOtherItems(e);
  e.SetFraCount(1);
  e.SetTemperatureControllerCount(1);
  e.SetPowerBoosterCount(1);
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyVoltageUpperLimit(4.3f);
  e.SetUsingTemperatureControl(-1);
  e.SetNumTemperaturePoints(3);
  for (int16_t i = 0; i < 3; ++i) {
    e.SetTemperaturePointIndex(i);
    e.SetTemperaturePoint(273.15f + 10.0f * i);
    e.SetHumidityPoint(40.0f);
  }
  return e.Save(platform::ui(), path);
}

bool WriteGraph(const std::string& path) {
  GraphConfigClass g;
  g.SetFileId(kIdGraph);
  g.SetVersion(kVerGraph);
  g.SetGraphTitle("Seed graph");
  g.SetXAxisTitle("Time / s");
  g.SetYAxisTitle("Voltage / V");
  g.SetY2AxisTitle("Current / A");
  g.SetY2AxisEnabled(true);
  g.SetXAxisScaleAuto(true);
  g.SetYAxisMax(4.5);
  g.SetLegend(true);
  g.SetGrid(true);
  g.SetTitleFont("Sans");
  g.SetTitleSize(12);
  for (int16_t k = 0; k < 2; ++k) {
    g.SetTraceIndex(k);
    auto t = g.TraceConfig();
    t->SetEnabled(true);
    t->SetDataFile("\\run1.dat");
    t->SetLegend(k == 0 ? "Voltage" : "Current");
    t->SetAttachToY2Axis(k == 1);
    t->SetColour(0x0000FF << (8 * k));
    t->SetStyle(k);
  }
  g.SetTraceIndex(0);
  ProjectClass project;
  return g.Save(platform::ui(), path, project);
}

bool WriteProject(const fs::path& folder, std::string schedule, std::string experiment) {
  // The project's messages, clock and settings are those of the current set.
  ProjectSurroundings surroundings;
  surroundings.services = &platform::CurrentServices();
  ProjectClass p(surroundings);
  p.CreateDefault(GetPathMyData());
  p.SetName("Seed project");
  p.SetLastSaveLocation((folder / "seed.gvp").string());
  p.AddFile(schedule, "", false, false);
  p.AddFile(experiment, "", false, false);
  return p.Save((folder / "seed.gvp").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--unpack") == 0) {
    try {
      const std::vector<uint8_t> packed = ReadFile(argv[2]);
      WriteFile(argv[3], fuzzsupport::Unpack(packed.data(), packed.size()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fuzz_seedwriter: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder> | --unpack <input> <document>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  // Settings in memory; the hardware list is saved in its seed folder.
  // Messages go to standard error through the headless Ui.
  platform::MemorySettings settings;
  platform::CurrentServices().settings = &settings;
  DataFolderPath() = (out / "hardware").string();
  try {
    for (const char* kind : {"hardware", "schedule", "experiment", "project", "graph", "records"})
      fs::create_directories(out / kind);
    const std::string schedule = (out / "schedule" / "charge.tsc").string();
    const std::string experiment = (out / "experiment" / "cycle.exp").string();
    const bool ok = WriteHardwareLists(out / "hardware") && WriteSchedule(schedule) &&
                    WriteExperiment(experiment) && WriteProject(out / "project", schedule, experiment) &&
                    WriteGraph((out / "graph" / "seed.gra").string());
    if (!ok) {
      std::fprintf(stderr, "fuzz_seedwriter: a document could not be saved (see the message above)\n");
      return 1;
    }
    // The project names the schedule and experiment seeds; every seed is
    // packed once all are written.
    for (const char* kind : {"hardware", "schedule", "experiment", "project", "graph"})
      for (const auto& entry : fs::directory_iterator(out / kind)) PackInPlace(entry.path());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seedwriter: %s\n", e.what());
    return 1;
  }
  return 0;
}
