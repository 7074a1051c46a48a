#include "tryout/TryOut.h"
#include "tryout/ExampleScript.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <algorithm>

#include <charconv>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "platform/Gpib.h"
#include "platform/Settings.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/FileIds.h"
#include "shared/Format.h"

namespace fs = std::filesystem;

namespace tryout {
namespace {

constexpr int32_t kLoopback = 0x0100007F;  // 127.0.0.1, first octet in the low byte

// The data folder the program works out from the option "Folder for data
// files" (that folder followed by "Galvora").
constexpr const char* kDataOption = "data";

// Points the program's data folder at the folder being prepared while the
// hardware list is saved, and puts the old one back.
class DataFolderScope {
 public:
  DataFolderScope(std::string& dataFolder, std::string folder) : dataFolder_(dataFolder), old_(dataFolder) {
    dataFolder_ = std::move(folder);
  }
  ~DataFolderScope() { dataFolder_ = old_; }
  DataFolderScope(const DataFolderScope&) = delete;
  DataFolderScope& operator=(const DataFolderScope&) = delete;

 private:
  std::string& dataFolder_;
  std::string old_;
};

StepClass Step(int16_t type, int16_t mode, float level, float duration, const std::string& name) {
  StepClass s;
  s.StepType = type;
  s.mode = mode;
  s.StartLevel = level;
  s.Duration = duration;
  s.NormalMode = true;
  s.NormalRate = 2;  // rate code 2: a reading every second
  s.Name(name);
  return s;
}

// The steps as a schedule, each its own firmware step.
ScheduleClass Numbered(const platform::Clock& clock, const std::vector<StepClass>& steps) {
  ScheduleClass sched;
  int16_t number = 0;
  for (const StepClass& s : steps) {
    sched.StepAt(number) = s;
    sched.StepAt(number).FirmwareStepNumber = static_cast<int16_t>(number + 1);
    ++number;
  }
  sched.StepCount = number;
  sched.FileId(kIdSchedule);
  sched.version(kVerSchedule);
  sched.LastModDate = OleNow(clock);
  return sched;
}

// A 1 A charge to 4.1 V, a one-minute rest and a 1 A discharge to 3.0 V,
// the charge and the discharge also ending after two and a half minutes
// (the try-out's cells get there well before), so that no cell keeps a
// step for long and the status grid's time left stays a few minutes.
ScheduleClass SampleSchedule(const platform::Clock& clock) {
  StepClass charge = Step(StepTypeNormal, ModeCurrent, 1.0f, 150, "Charge to 4.1 V");
  charge.SetExit(0, ExitQuantityVoltage, ExitConditionAtOrAbove, 4.1f);
  StepClass rest = Step(StepTypeRest, ModeCurrent, 0, 60, "Rest");
  StepClass discharge = Step(StepTypeNormal, ModeCurrent, -1.0f, 150, "Discharge to 3.0 V");
  discharge.SetExit(0, ExitQuantityVoltage, ExitConditionAtOrBelow, 3.0f);
  return Numbered(clock, {charge, rest, discharge});
}

void NameUnit(UnitClass& u, int slot, uint16_t port, bool gpib) {
  u.SetName("Simulated 7350 unit " + std::to_string(slot + 1));
  u.SetUniqueId(kUnitIds[slot]);
  if (gpib) {
    u.SetCardNumber(static_cast<int16_t>(kGpibBoard));
    u.SetGpibAddress(static_cast<int16_t>(kGpibUnitAddresses[slot]));
    return;
  }
  u.SetCardNumber(4);
  u.SetIpAddress(kLoopback);
  u.SetPortNumber(static_cast<int16_t>(port));
}

void ListAnalyser(FraClass& f, const SimulatedPorts& ports, bool gpib) {
  if (gpib) {
    f.SetName("Simulated 5945 analyser");
    f.SetUniqueId("simgpibfra01");
    f.SetModel(kGpibAnalyserModel);
    f.SetCardNumber(static_cast<int16_t>(kGpibBoard));
    f.SetGpibAddress(static_cast<int16_t>(kGpibAnalyserAddress));
    f.SetAssignedToUnit(0);
    f.SetAssignedToMainChannel(-1);  // every channel of the unit whose front end it is wired to
    return;
  }
  f.SetName("Simulated FRA option");
  f.SetUniqueId("simfra01");
  f.SetCardNumber(4);
  f.SetIpAddress(kLoopback);
  f.SetPortNumber(static_cast<int16_t>(ports.fras.front()));
  f.SetAssignedToUnit(0);
}

void ListChamber(TemperatureControllerClass& t) {
  t.SetName("Simulated Kestrova chamber");
  t.SetUniqueId("simtc01");
  t.SetModel(0);  // Kestrova 2000 Series
  t.SetCardNumber(static_cast<int16_t>(-kChamberComPort));  // RS-232 on COM1
  t.SetAddress(kChamberAddress);
  t.SetAssignedToUnit(0);
  t.SetAssignedToMainChannel(0);
}

// The list is the program's one list: slots an earlier preparation of this
// process filled are emptied first.
bool SaveHardwareList(const TryOutProgram& program, const TryOutPaths& staged, const SimulatedPorts& ports,
                      const TryOutBench& bench) {
  DataFolderScope scope(program.dataFolder, staged.dataFolder);
  SystemClass& sys = program.system;
  sys.SetCommsMode(static_cast<int16_t>(bench.gpib ? 1 : 0));
  sys.SetUnitCount(2);
  for (int i = 0; i < 2; ++i) NameUnit(sys.UnitAt(i), i, bench.gpib ? 0 : ports.units[static_cast<size_t>(i)], bench.gpib);
  const bool analyser = bench.gpib || !ports.fras.empty();
  sys.FraAt(0).Copy(FraClass{});
  if (analyser) ListAnalyser(sys.FraAt(0), ports, bench.gpib);
  sys.SetFraCount(static_cast<int16_t>(analyser ? 1 : 0));
  sys.TemperatureControllerAt(0).Copy(TemperatureControllerClass{});
  if (!bench.chamber.empty()) ListChamber(sys.TemperatureControllerAt(0));
  sys.SetTemperatureControllerCount(static_cast<int16_t>(bench.chamber.empty() ? 0 : 1));
  return sys.Save();
}

// A copy of every item of the hardware list, its main channels switched
// off, as the experiment editor makes a new experiment: opened in the
// editor, the experiment has nothing to add or remove.
void HoldAllEquipment(SystemClass& sys, ExperimentClass& e) {
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = e.UnitAt(u);
    unit.Copy(sys.UnitAt(u));
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = unit.MainChannelAt(c);
      ch.SetConfigured(false);
      ch.SetScheduleFilename("");
      ch.SetCapacity(1.0f);
    }
  }
  e.SetUnitCount(sys.UnitCount());
  e.CopyAncillariesOfTheSystem(sys);
}

void SetSafetyLimits(ExperimentClass& e) {
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyVoltageUpperLimit(4.3f);
  e.SetSafetyVoltageLowerEnabled(-1);
  e.SetSafetyVoltageLowerLimit(2.5f);
}

bool SaveExperiment(const TryOutProgram& program, const TryOutPaths& final, const TryOutPaths& staged) {
  SystemClass& system = program.system;
  ExperimentClass e(program.project);
  HoldAllEquipment(system, e);
  for (int c : {0, 1}) {
    MainChannelClass& ch = e.UnitAt(0).MainChannelAt(c);
    ch.SetConfigured(true);
    ch.SetScheduleFilename(final.schedule);
  }
  e.SetComment("Charge, rest and discharge on two channels of a simulated unit");
  SetSafetyLimits(e);
  e.SetDataFile(final.dataFile);
  // A run in GPIB mode opens the impedance data file of every experiment
  // holding an analyser, with impedance steps or not.
  e.SetFraFile(final.fraFile);
  e.SetFileId(kIdExperiment);
  e.SetVersion(kVerExperiment);
  e.SetLastModDate(OleNow(program.clock));
  return e.Save(program.ui, staged.experiment);
}

// The second sample: the impedance schedule on the first channel of the
// first unit, once at each chamber temperature, the chamber then left at
// the return temperature.
bool SaveSweepExperiment(const TryOutProgram& program, const TryOutPaths& final, const TryOutPaths& staged) {
  SystemClass& system = program.system;
  ExperimentClass e(program.project);
  HoldAllEquipment(system, e);
  MainChannelClass& ch = e.UnitAt(0).MainChannelAt(0);
  ch.SetConfigured(true);
  ch.SetScheduleFilename(final.sweepSchedule);
  e.SetComment("An impedance sweep and a short charge at two chamber temperatures");
  SetSafetyLimits(e);
  e.SetUsingTemperatureControl(1);
  e.SetNumTemperaturePoints(static_cast<int16_t>(std::size(kSweepKelvin)));
  for (size_t k = 0; k < std::size(kSweepKelvin); ++k) {
    e.SetTemperaturePointIndex(static_cast<int16_t>(k));
    e.SetTemperaturePoint(kSweepKelvin[k]);
  }
  e.SetTemperaturePointIndex(0);
  e.SetUseReturnTemperature(1);
  e.SetReturnTemperature(kReturnKelvin);
  e.SetDataFile(final.sweepDataFile);
  e.SetFraFile(final.sweepFraFile);
  e.SetFileId(kIdExperiment);
  e.SetVersion(kVerExperiment);
  e.SetLastModDate(OleNow(program.clock));
  return e.Save(program.ui, staged.sweepExperiment);
}

// A ten-second rest, an impedance sweep from 1 kHz to 1 Hz at 10 mV about
// the cell's voltage (three points a decade), a half-minute 1 A charge and
// a ten-second rest: a point of the temperature sweep takes a minute or two.
ScheduleClass SweepSchedule(const platform::Clock& clock) {
  StepClass before = Step(StepTypeRest, ModeCurrent, 0, 10, "Rest");
  StepClass impedance;
  ApplyNewImpedanceStepDefaults(impedance, false, false);
  impedance.Name("Impedance 1 kHz to 1 Hz");
  impedance.FreqStart = 1000;
  impedance.FreqEnd = 1;
  impedance.NumFreqPoints = 3;
  impedance.IntegrationPeriod = 0.5f;
  StepClass charge = Step(StepTypeNormal, ModeCurrent, 1.0f, 30, "Charge for 30 s");
  StepClass after = Step(StepTypeRest, ModeCurrent, 0, 10, "Rest");
  return Numbered(clock, {before, impedance, charge, after});
}

// The project's entries are relative to its folder ("\\name.tsc"), so the
// project reads the same once its folder has moved into place; the default
// names of its lists are the final paths.
bool SaveProject(const TryOutProgram& program, const TryOutPaths& final, const TryOutPaths& staged, bool sweep) {
  DataFolderScope scope(program.dataFolder, final.dataFolder);
  ProjectClass p(program.project.Surroundings());
  p.CreateDefault(program.dataFolder);
  p.SetName("Try-out");
  p.SetComment("A sample project run against simulated units");
  p.SetLastSaveLocation(staged.project);
  std::string schedule = staged.schedule, experiment = staged.experiment;
  p.AddFile(schedule, "", false, false, kIdSchedule);
  p.AddFile(experiment, "", false, false, kIdExperiment);
  if (sweep) {
    std::string sweepSchedule = staged.sweepSchedule, sweepExperiment = staged.sweepExperiment;
    p.AddFile(sweepSchedule, "", false, false, kIdSchedule);
    p.AddFile(sweepExperiment, "", false, false, kIdExperiment);
  }
  p.SetDefaultFileName(ProjectList::Schedule, final.schedule);
  p.SetDefaultFileName(ProjectList::Experiment, final.experiment);
  return p.Save(staged.project);
}

// Writes a text file of the try-out as every document save is written:
// through a new temporary file beside it, never through a link.
bool WriteTextFile(const std::string& path, const std::string& text) {
  try {
    binio::AtomicSave save(path);
    save.File().Write(text.data(), text.size());
    save.Commit();
    return true;
  } catch (const binio::IoError&) {
    return false;
  }
}

// The options name the data folder, and a run opens its live graphs
// without asking about their set-up first (a temperature sweep would stop
// at each point until answered); with a chamber, COM1 is its
// pseudo-terminal.
bool WriteSettings(const TryOutPaths& final, const TryOutPaths& staged, const TryOutBench& bench) {
  std::string text = "[Options]\nDataFolder=" + fs::path(final.dataFolder).parent_path().string() +
                     "\nPromptForGraphSetup=False\n";
  if (!bench.chamber.empty()) text += "[Ports]\nCOM" + std::to_string(kChamberComPort) + "=" + bench.chamber + "\n";
  // A note the user turned off in the earlier try-out stays off.
  const platform::IniSettings earlier(final.settingsFile);
  if (platform::EqualsNoCase(earlier.Get(kNoteSection, kNoteShownKey), "False"))
    text += "[" + std::string(kNoteSection) + "]\n" + kNoteShownKey + "=False\n";
  return WriteTextFile(staged.settingsFile, text);
}

// The chamber driver's settings in the data folder (the program copies
// the shipped file only where there is none): the simulated chamber counts
// as stable after ten seconds within its tolerance, so a sweep point
// starts soon after the chamber gets there.
bool WriteChamberSettings(const TryOutPaths& staged) {
  return WriteTextFile(staged.chamberSettings,
                       "! The try-out's simulated chamber: every key not given here has its default.\n"
                       "%TStabPeriod = 10\n");
}

// The reference resistors of the simulated calibration station, at their
// nominal values, in the program's application-data folder where the
// calibration scripts look for them.
bool WriteResistorTable(const TryOutPaths& staged) {
  std::error_code ec;
  fs::create_directories(fs::path(staged.resistorTable).parent_path(), ec);
  return WriteTextFile(staged.resistorTable,
                       "Reference resistors of the try-out's simulated calibration station (ohms)\r\n"
                       "R0.1:0.1\r\nR1:1\r\nR10:10\r\nR100:100\r\nR1K:1000\r\nR10K:10000\r\n");
}

constexpr const char* kMarkerText =
    "Galvora try-out folder: made by galvora-try, which replaces it whole each time it starts in it.\n";

// What a try-out makes at the top of its folder.
bool MadeByTryOut(const std::string& name) {
  const std::string own[] = {kMarkerName, "config", "share", "cache", kDataOption, "project"};
  return std::find(std::begin(own), std::end(own), name) != std::end(own);
}

// Whether the folder holds the try-out's marker, a plain file that says so.
bool HoldsMarker(const fs::path& folder) {
  const fs::path marker = folder / kMarkerName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(marker, ec))) return false;
  std::ifstream in(marker, std::ios::binary);
  std::string text(std::strlen(kMarkerText), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return in && text == kMarkerText;
}

// The names at the top of a folder, the marker last, so that a folder
// emptied or filled part-way never holds the marker without the rest.
std::vector<std::string> EntriesOf(const fs::path& folder, std::error_code& ec) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != kMarkerName; });
  return names;
}

// Moves the named entries of `from` into `to`; when one cannot go, those
// already moved go back and the reason is returned.
std::string MoveEntries(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  std::error_code ec;
  for (size_t i = 0; i < names.size(); ++i) {
    fs::rename(from / names[i], to / names[i], ec);
    if (!ec) continue;
    std::error_code ignored;
    while (i-- > 0) fs::rename(to / names[i], from / names[i], ignored);
    return ec.message();
  }
  return {};
}

std::string Named(const fs::path& folder) { return folder.string(); }

// Puts the prepared folder `fresh` in the place of `target`: a target not
// there yet takes it whole; an empty folder or an earlier try-out's keeps
// its place and takes its entries, an earlier try-out's own going into
// `aside` first. On a failure the target is as it was; "" when done.
std::string PutInPlace(const fs::path& fresh, const fs::path& target, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) {
    fs::rename(fresh, target, ec);
    return ec ? "The try-out folder could not be moved into place: " + ec.message() : "";
  }
  // Looked at again just before anything moves.
  if (std::string problem = TryOutFolderProblem(target.string()); !problem.empty()) return problem;
  const std::vector<std::string> earlier = EntriesOf(target, ec);
  if (!ec) fs::create_directory(aside, ec);
  if (ec) return "The try-out folder " + Named(target) + " could not be read: " + ec.message();
  if (std::string why = MoveEntries(target, aside, earlier); !why.empty())
    return "The earlier try-out in " + Named(target) + " could not be moved aside: " + why;
  const std::vector<std::string> made = EntriesOf(fresh, ec);
  std::string why = ec ? ec.message() : MoveEntries(fresh, target, made);
  if (why.empty()) return {};
  if (!MoveEntries(aside, target, earlier).empty())
    return "The try-out folder could not be moved into place (" + why + "), and the earlier try-out is left in " +
           Named(aside);
  return "The try-out folder could not be moved into place: " + why;
}

// The README's example calibration script, ready to open in the
// calibration window.
bool WriteExampleScript(const TryOutPaths& staged) {
  return WriteTextFile(staged.calibrationScript, tryout::kExampleCalibrationScript);
}

}  // namespace

std::string TryOutFolderPath(const std::string& folder) {
  std::string path = folder;
  const char* home = std::getenv("HOME");
  if (home && *home && (path == "~" || path.rfind("~/", 0) == 0)) path = home + path.substr(1);
  if (path.empty()) return {};
  fs::path p = fs::absolute(fs::path(path)).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();  // "dir/", "." and ".." end in a separator once resolved
  if (p == p.root_path()) return {};
  return p.string();
}

std::string TryOutFolderProblem(const std::string& folder) {
  const std::string path = TryOutFolderPath(folder);
  if (path.empty()) return "No folder was given for the try-out.";
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) return {};
  if (!fs::is_directory(st))
    return "The try-out folder " + path + " cannot be used: it is a file, not a folder. Give the try-out another "
           "folder with --folder.";
  const std::vector<std::string> names = EntriesOf(path, ec);
  if (ec) return "The try-out folder " + path + " cannot be used: " + ec.message();
  if (names.empty()) return {};
  if (!HoldsMarker(path))
    return "The folder " + path + " is not empty and was not made by the try-out: nothing in it was changed. "
           "Give the try-out a new or empty folder with --folder.";
  for (const std::string& name : names)
    if (!MadeByTryOut(name))
      return "The try-out folder " + path + " holds '" + name + "', which the try-out did not make: nothing in "
             "it was changed. Move it out, or give the try-out another folder with --folder.";
  return {};
}

std::vector<std::string> SimulatorArguments() {
  char scale[32], capacity[32];
  std::snprintf(scale, sizeof scale, "%g", kTimeScale);
  std::snprintf(capacity, sizeof capacity, "%g", kCellCapacity);
  // The calibration station plays on the user's station socket, its
  // calibrator wired to channel 1 of the first unit.
  return {"--units", "2", "--fras", "1", "--time-scale", scale, "--cell-capacity", capacity, "--station"};
}

bool ReadListeningLine(const std::string& line, SimulatedPorts& ports) {
  const std::string listening = " listening on 127.0.0.1:";
  const auto at = line.find(listening);
  if (at == std::string::npos) return false;
  std::vector<uint16_t>* list = nullptr;
  std::string kind;
  if (line.rfind("unit ", 0) == 0) list = &ports.units, kind = "unit ";
  else if (line.rfind("fra ", 0) == 0) list = &ports.fras, kind = "fra ";
  else return false;
  const std::string number = line.substr(kind.size(), at - kind.size());
  std::string portText = line.substr(at + listening.size());
  while (!portText.empty() && (portText.back() == '\r' || portText.back() == '\n' || portText.back() == ' '))
    portText.pop_back();
  size_t index = 0;
  unsigned port = 0;
  auto [pi, pe] = std::from_chars(number.data(), number.data() + number.size(), index);
  auto [qi, qe] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (pe != std::errc() || pi != number.data() + number.size() || number.empty()) return false;
  if (qe != std::errc() || qi != portText.data() + portText.size() || portText.empty()) return false;
  if (port < 1 || port > 65535 || index != list->size()) return false;
  list->push_back(static_cast<uint16_t>(port));
  return true;
}

TryOutPaths PathsOf(const std::string& folder) {
  TryOutPaths p;
  const fs::path root(folder);
  p.folder = root.string();
  p.configHome = (root / "config").string();
  p.dataHome = (root / "share").string();
  p.cacheHome = (root / "cache").string();
  p.settingsFile = (root / "config" / "Galvora" / "galvora.ini").string();
  p.dataFolder = (root / kDataOption / "Galvora").string();
  p.hardwareList = (root / kDataOption / "Galvora" / "hardware.cfg").string();
  const fs::path project = root / "project";
  p.schedule = (project / "Charge rest discharge.tsc").string();
  p.experiment = (project / "Sample experiment.exp").string();
  p.project = (project / "Try-out.gvp").string();
  p.dataFile = (project / "Data" / "Sample experiment.dat").string();
  p.fraFile = (project / "Data" / "Sample experiment.fra").string();
  p.sweepSchedule = (project / "Impedance and charge.tsc").string();
  p.sweepExperiment = (project / "Temperature sweep.exp").string();
  p.sweepDataFile = (project / "Data" / "Temperature sweep.dat").string();
  p.sweepFraFile = (project / "Data" / "Temperature sweep.fra").string();
  p.chamberSettings = (root / kDataOption / "Galvora" / "Kestrova.set").string();
  p.resistorTable = (root / "share" / "Galvora" / "resistor.dat").string();
  p.calibrationScript = (project / "channel1-10V-gain.txt").string();
  return p;
}

bool PrepareTryOut(const TryOutProgram& program, const std::string& folder, const SimulatedPorts& ports,
                   std::string* error) {
  return PrepareTryOut(program, folder, ports, TryOutBench{}, error);
}

namespace {

// Makes the folder the preparation writes into, beside the target, under a
// name of this process: "" when made, else the reason.
std::string MakeStaging(const fs::path& target, const fs::path& staging) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return "The try-out folder " + Named(target) + " could not be made: " + ec.message();
  // Made here or not at all: a folder of that name someone else made is
  // never written into, nor removed.
  if (::mkdir(staging.c_str(), 0700) == 0) return {};
  const int err = errno;
  if (err == EEXIST)
    return "The try-out folder " + Named(target) + " could not be made: its temporary folder " + Named(staging) +
           " is already there; it was not made by this try-out and is left as it is.";
  return "The try-out folder " + Named(target) + " could not be made: " + std::strerror(err);
}

// Writes the settings, the hardware list and the samples into `staged`.
std::string WriteTryOut(const TryOutProgram& program, const TryOutPaths& final, const TryOutPaths& staged,
                        const SimulatedPorts& ports, const TryOutBench& bench) {
  std::error_code ec;
  for (const std::string& f : {staged.configHome + "/Galvora", staged.dataHome, staged.cacheHome, staged.dataFolder,
                               fs::path(staged.dataFile).parent_path().string()}) {
    fs::create_directories(f, ec);
    if (ec) return "The try-out folder " + final.folder + " could not be made: " + ec.message();
  }
  const bool sweep = !bench.chamber.empty();
  if (!WriteSettings(final, staged, bench)) return "The try-out's settings could not be written.";
  if (!SaveHardwareList(program, staged, ports, bench)) return "The try-out's hardware list could not be written.";
  if (!WriteResistorTable(staged)) return "The calibration station's resistor table could not be written.";
  if (!WriteExampleScript(staged)) return "The example calibration script could not be written.";
  if (!SampleSchedule(program.clock).Save(program.ui, staged.schedule)) return "The sample schedule could not be written.";
  if (!SaveExperiment(program, final, staged)) return "The sample experiment could not be written.";
  if (sweep && !WriteChamberSettings(staged)) return "The chamber's settings could not be written.";
  if (sweep && !SweepSchedule(program.clock).Save(program.ui, staged.sweepSchedule)) return "The sample impedance schedule could not be written.";
  if (sweep && !SaveSweepExperiment(program, final, staged)) return "The sample temperature sweep could not be written.";
  if (!SaveProject(program, final, staged, sweep)) return "The sample project could not be written.";
  // Written last: a folder is the try-out's only once it is complete.
  if (!WriteTextFile(staged.folder + "/" + kMarkerName, kMarkerText)) return "The try-out's marker could not be written.";
  return {};
}

}  // namespace

bool PrepareTryOut(const TryOutProgram& program, const std::string& folder, const SimulatedPorts& ports,
                   const TryOutBench& bench, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!bench.gpib && ports.units.size() != 2) return fail("The try-out needs two simulated units.");
  // Nothing is made or moved for a folder the try-out may not use.
  if (std::string problem = TryOutFolderProblem(folder); !problem.empty()) return fail(problem);
  const fs::path target(TryOutFolderPath(folder));
  const fs::path staging = target.parent_path() / (target.filename().string() + ".new-" + std::to_string(::getpid()));
  if (std::string why = MakeStaging(target, staging); !why.empty()) return fail(why);
  const fs::path fresh = staging / "new";
  std::string why = WriteTryOut(program, PathsOf(target.string()), PathsOf(fresh.string()), ports, bench);
  if (why.empty()) why = PutInPlace(fresh, target, staging / "earlier");
  std::error_code ignored;
  // The temporary folder goes unless it still holds the earlier try-out.
  if (why.empty() || !fs::exists(staging / "earlier", ignored) || fs::is_empty(staging / "earlier", ignored))
    fs::remove_all(staging, ignored);
  return why.empty() || fail(why);
}

std::string TryOutLockPath(const std::string& folder) {
  const fs::path target(TryOutFolderPath(folder));
  const std::string run = platform::PrivateRuntimeFolder();
  if (run.empty()) return target.string() + ".lock";
  return run + "/galvora-try-" + platform::PathTag(target.string()) + ".lock";
}

bool TryOutLock::Acquire(const std::string& folder, std::string* error) {
  const fs::path target(TryOutFolderPath(folder));
  if (target.empty()) {
    if (error) *error = "No folder was given for the try-out.";
    return false;
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  lock_.Release();
  std::string why;
  switch (lock_.Acquire(TryOutLockPath(folder), &why)) {
    case platform::LockFile::Result::Held: return true;
    case platform::LockFile::Result::Busy:
      if (error) *error = "Another try-out is running in " + target.string() + ".";
      return false;
    case platform::LockFile::Result::Failed: break;
  }
  if (error) *error = why;
  return false;
}

bool HasDisplay(const std::function<const char*(const char*)>& variable) {
  const auto set = [&](const char* name) {
    const char* v = variable(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
  const char* qpa = variable("QT_QPA_PLATFORM");
  const std::string platform = qpa ? qpa : "";
  return platform.rfind("offscreen", 0) != 0 && platform.rfind("minimal", 0) != 0;
}

std::string EthernetFallbackNote(const std::string& why) {
  return "The try-out runs its simulated units on 127.0.0.1 (Ethernet), not on the simulated GPIB bus: " + why + ".";
}

std::vector<std::string> TryOutEnvironment(const TryOutPaths& paths, const std::vector<std::string>& environment,
                                           const std::string& gpibLibrary, const std::string& gpibBus,
                                           const std::string& note) {
  std::vector<std::pair<std::string, std::string>> own = {
      {"XDG_CONFIG_HOME", paths.configHome}, {"XDG_DATA_HOME", paths.dataHome}, {"XDG_CACHE_HOME", paths.cacheHome}};
  const bool gpib = !gpibLibrary.empty() && gpibLibrary.front() == '/';
  // An inherited description, library or note never reaches the program
  // unless the try-out gives its own.
  const std::string dropped[] = {platform::gpib::kTryOutLibraryVariable, "GALVORA_GPIB_SIM", kNoteVariable};
  if (gpib) own.insert(own.end(), {{dropped[0], gpibLibrary}, {dropped[1], gpibBus}});
  if (!note.empty()) own.emplace_back(dropped[2], note);
  std::vector<std::string> out;
  for (const std::string& e : environment) {
    bool replaced = false;
    for (const auto& [name, value] : own)
      if (e.rfind(name + "=", 0) == 0) replaced = true;
    for (const std::string& name : dropped)
      if (e.rfind(name + "=", 0) == 0) replaced = true;
    if (!replaced) out.push_back(e);
  }
  for (const auto& [name, value] : own) out.push_back(name + "=" + value);
  return out;
}

std::string GpibBusDescription(int year) {
  char text[160];
  std::snprintf(text, sizeof text, "%d:%d=unit:%g|%d:%d=fra:%d:%02d|%d:%d=unit:%g", kGpibBoard, kGpibUnitAddresses[0],
                kCellCapacity, kGpibBoard, kGpibAnalyserAddress, kGpibAnalyserModel, ((year % 100) + 100) % 100,
                kGpibBoard, kGpibUnitAddresses[1], kCellCapacity);
  return text;
}

std::string GpibBenchProblem() {
  namespace gp = platform::gpib;
  if (!gp::DriverPresent()) return gp::DriverProblem();
  const std::string board = gp::BoardName(kGpibBoard);
  const int ud = gp::ibfind(board.c_str());
  if (ud < 0) return "the simulated bus has no board " + board;
  std::vector<int> addresses(std::begin(kGpibUnitAddresses), std::end(kGpibUnitAddresses));
  addresses.push_back(kGpibAnalyserAddress);
  for (int address : addresses) {
    short listening = 0;
    if ((gp::ibln(ud, address, gp::NO_SAD, &listening) & gp::ERR) || !listening)
      return "nothing answers at " + board + " address " + std::to_string(address);
  }
  return {};
}

std::vector<std::string> ChamberSimulatorArguments() {
  return {"kestrova", "--address", std::to_string(kChamberAddress), "--rate", "0.5", "--quiet"};
}

bool ReadChamberLine(const std::string& line, std::string& device) {
  const std::string head = "kestrova controller at address " + std::to_string(kChamberAddress) + " on ";
  if (line.rfind(head, 0) != 0) return false;
  std::string path = line.substr(head.size());
  while (!path.empty() && (path.back() == '\r' || path.back() == '\n' || path.back() == ' ')) path.pop_back();
  if (path.rfind("/dev/", 0) != 0 || path.find_first_of(" \n=") != std::string::npos) return false;
  device = path;
  return true;
}

}  // namespace tryout
