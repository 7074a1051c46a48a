#include "tryout/TryOut.h"
#include "tryout/ExampleScript.h"
#include "tryout/TryOutFolder.h"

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
#include "hardware/HardwareRecord.h"
#include "hardware/System.h"
#include "platform/Gpib.h"
#include "platform/Settings.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/ChamberSettingsFiles.h"
#include "schedule/Step.h"
#include "shared/FileIds.h"
#include "shared/Format.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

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
  ~DataFolderScope() {
    const platform::InDestructor inDestructor;
    dataFolder_ = old_;
  }
  DataFolderScope(const DataFolderScope&) = delete;
  DataFolderScope& operator=(const DataFolderScope&) = delete;

 private:
  std::string& dataFolder_;
  std::string old_;
};

// Whether a record's path field (code page 1252, 256 bytes) holds `path`
// whole.
bool Storable(const std::string& path) {
  hardware::FixedText<256> field;
  field.Set(path);
  return TrimString(field.Get()) == path;
}

// A file of the try-out's project folder by its path relative to that
// folder ("\\Data\\Sample experiment.dat").
std::string InProjectFolder(const std::string& path, const TryOutPaths& final) {
  std::string rel = fs::path(path).lexically_relative(fs::path(final.project).parent_path()).string();
  std::replace(rel.begin(), rel.end(), '/', '\\');
  return "\\" + rel;
}

// The name a sample's record holds for a file of the try-out's project
// folder: its path relative to the project folder, which every reader
// resolves against the folder the project was read from. So the samples
// name their own files wherever the folder is, under any name: an earlier
// try-out kept whole under a new name records into its own folder, never
// into the files of the try-out that took its place.
std::string StoredName(const std::string& path, const TryOutPaths& final) { return InProjectFolder(path, final); }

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
    ch.SetScheduleFilename(StoredName(final.schedule, final));
  }
  e.SetComment("Charge, rest and discharge on two channels of a simulated unit");
  SetSafetyLimits(e);
  e.SetDataFile(StoredName(final.dataFile, final));
  // A run in GPIB mode opens the impedance data file of every experiment
  // holding an analyser, with impedance steps or not.
  e.SetFraFile(StoredName(final.fraFile, final));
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
  ch.SetScheduleFilename(StoredName(final.sweepSchedule, final));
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
  e.SetDataFile(StoredName(final.sweepDataFile, final));
  e.SetFraFile(StoredName(final.sweepFraFile, final));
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
// project reads the same once its folder has moved into place, whatever
// letters the folder's name holds. Its save location and the default names
// of its lists are the final paths, as their fields can hold them: nothing
// of the project names the temporary folder.
bool SaveProject(const TryOutProgram& program, const TryOutPaths& final, const TryOutPaths& staged, bool sweep) {
  DataFolderScope scope(program.dataFolder, final.dataFolder);
  ProjectClass p(program.project.Surroundings());
  p.CreateDefault(program.dataFolder);
  p.SetName("Try-out");
  p.SetComment("A sample project run against simulated units");
  std::vector<std::pair<std::string, const char*>> members = {{final.schedule, kIdSchedule},
                                                              {final.experiment, kIdExperiment}};
  if (sweep) members.insert(members.end(), {{final.sweepSchedule, kIdSchedule}, {final.sweepExperiment, kIdExperiment}});
  // Without a save location while they are added: each addition would
  // save the project there.
  for (const auto& [path, id] : members) {
    std::string entry = InProjectFolder(path, final);
    p.AddFile(entry, "", false, false, id);
  }
  p.SetDefaultFileName(ProjectList::Schedule, StoredName(final.schedule, final));
  p.SetDefaultFileName(ProjectList::Experiment, StoredName(final.experiment, final));
  // The other lists' default names lie in the data folder; where their
  // fields cannot hold that folder's name, in the project's folders.
  if (!Storable(final.dataFolder)) {
    const fs::path projectFolder = fs::path(final.project).parent_path();
    for (ProjectList l : {ProjectList::Data, ProjectList::Graph, ProjectList::Report, ProjectList::Other}) {
      const fs::path name = fs::path(TrimString(p.DefaultFileName(l))).filename();
      const fs::path folder = l == ProjectList::Data ? fs::path(final.dataFile).parent_path() : projectFolder;
      p.SetDefaultFileName(l, InProjectFolder((folder / name).string(), final));
    }
  }
  p.SetLastSaveLocation(final.project);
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
// pseudo-terminal. Written as the settings store writes its file, every
// value escaped, so that each reads back as it is (a folder named with a
// backslash).
bool WriteSettings(const TryOutPaths& final, const TryOutPaths& staged, const TryOutBench& bench) {
  platform::MemorySettings settings;
  settings.Set("Options", "DataFolder", fs::path(final.dataFolder).parent_path().string());
  settings.Set("Options", "PromptForGraphSetup", "False");
  if (!bench.chamber.empty()) settings.Set("Ports", "COM" + std::to_string(kChamberComPort), bench.chamber);
  // A note the user turned off in the earlier try-out stays off.
  const platform::IniSettings earlier(final.settingsFile);
  if (platform::EqualsNoCase(earlier.Get(kNoteSection, kNoteShownKey), "False"))
    settings.Set(kNoteSection, kNoteShownKey, "False");
  return WriteTextFile(staged.settingsFile, settings.ToIni());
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

// The README's example calibration script, ready to open in the
// calibration window.
bool WriteExampleScript(const TryOutPaths& staged) {
  return WriteTextFile(staged.calibrationScript, tryout::kExampleCalibrationScript);
}

}  // namespace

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
  // The shipped settings the try-out's own do not replace, as the program
  // copies them at its start: made by the try-out, they leave an earlier
  // try-out as it was made.
  if (!bench.programFiles.empty()) CopyChamberSettingsFiles(bench.programFiles, staged.dataFolder);
  if (sweep && !SweepSchedule(program.clock).Save(program.ui, staged.sweepSchedule)) return "The sample impedance schedule could not be written.";
  if (sweep && !SaveSweepExperiment(program, final, staged)) return "The sample temperature sweep could not be written.";
  if (!SaveProject(program, final, staged, sweep)) return "The sample project could not be written.";
  // Written last: a folder is the try-out's only once it is complete.
  if (!WriteMarker(staged.folder)) return "The try-out's marker could not be written.";
  return {};
}

}  // namespace

bool PrepareTryOut(const TryOutProgram& program, const std::string& folder, const SimulatedPorts& ports,
                   const TryOutBench& bench, std::string* error, std::string* note) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!bench.gpib && ports.units.size() != 2) return fail("The try-out needs two simulated units.");
  // Nothing is made or moved for a folder the try-out may not use.
  if (std::string problem = TryOutFolderProblem(folder); !problem.empty()) return fail(problem);
  if (std::string problem = RecordedProblem(folder); !problem.empty()) return fail(problem);
  const fs::path target(TryOutFolderPath(folder));
  const fs::path staging = target.parent_path() / (target.filename().string() + ".new-" + std::to_string(::getpid()));
  if (std::string why = MakeStaging(target, staging); !why.empty()) return fail(why);
  const fs::path fresh = staging / "new";
  std::string why = WriteTryOut(program, PathsOf(target.string()), PathsOf(fresh.string()), ports, bench);
  if (why.empty()) why = PutInPlace(fresh, target, staging, note);
  RemoveStaging(staging);
  return why.empty() || fail(why);
}

bool TryOutLock::Acquire(const std::string& folder, std::string* error) {
  Release();
  const std::string target = TryOutFolderPath(folder);
  if (target.empty()) {
    if (error) *error = "No folder was given for the try-out.";
    return false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  const bool made = ::mkdir(target.c_str(), 0777) == 0;
  std::string why;
  switch (lock_.Acquire(target, &why)) {
    case platform::LockFile::Result::Held:
      if (made) made_ = target;
      return true;
    case platform::LockFile::Result::Busy:
      if (error) *error = "Another try-out is running in " + target + ".";
      return false;
    case platform::LockFile::Result::Failed: break;
  }
  if (made) ::rmdir(target.c_str());
  if (error) *error = why;
  return false;
}

void TryOutLock::Release() {
  // Removed while still locked: a try-out starting meanwhile finds either
  // this folder, held, or none, which it makes and locks itself.
  if (!made_.empty() && lock_.Held()) ::rmdir(made_.c_str());
  made_.clear();
  lock_.Release();
}

void KeepHandedLock() {
  const char* named = std::getenv(kLockVariable);
  const std::string text = named ? named : "";
  ::unsetenv(kLockVariable);
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO) return;
  // Only an open folder: any other descriptor is left as it is.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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
                                           const std::string& note, const std::string& kept,
                                           int lockDescriptor) {
  std::vector<std::pair<std::string, std::string>> own = {
      {"XDG_CONFIG_HOME", paths.configHome}, {"XDG_DATA_HOME", paths.dataHome}, {"XDG_CACHE_HOME", paths.cacheHome}};
  const bool gpib = !gpibLibrary.empty() && gpibLibrary.front() == '/';
  // An inherited description, library or note never reaches the program
  // unless the try-out gives its own.
  const std::string dropped[] = {platform::gpib::kTryOutLibraryVariable, "GALVORA_GPIB_SIM", kNoteVariable,
                                 kKeptVariable, kLockVariable};
  if (gpib) own.insert(own.end(), {{dropped[0], gpibLibrary}, {dropped[1], gpibBus}});
  if (!note.empty()) own.emplace_back(dropped[2], note);
  if (!kept.empty()) own.emplace_back(dropped[3], kept);
  if (lockDescriptor >= 0) own.emplace_back(dropped[4], std::to_string(lockDescriptor));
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
