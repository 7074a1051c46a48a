#include "tryout/TryOut.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/GnrlFunc.h"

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
  explicit DataFolderScope(std::string folder) : old_(DataFolderPath) { DataFolderPath = std::move(folder); }
  ~DataFolderScope() { DataFolderPath = old_; }
  DataFolderScope(const DataFolderScope&) = delete;
  DataFolderScope& operator=(const DataFolderScope&) = delete;

 private:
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

void Exit(StepClass& s, int row, int16_t quantity, int16_t condition, float value) {
  s.ExitSteps[row].Enabled = true;
  s.ExitSteps[row].Quantity = quantity;
  s.ExitSteps[row].Condition = condition;
  s.ExitSteps[row].Value = value;
}

// A 1 A charge to 4.1 V, a one-minute rest and a 1 A discharge to 3.0 V,
// the charge and the discharge also ending after two and a half minutes
// (the try-out's cells get there well before), so that no cell keeps a
// step for long and the status grid's time left stays a few minutes.
ScheduleClass SampleSchedule() {
  StepClass charge = Step(StepTypeNormal, ModeCurrent, 1.0f, 150, "Charge to 4.1 V");
  Exit(charge, 0, ExitQuantityVoltage, ExitConditionAtOrAbove, 4.1f);
  StepClass rest = Step(StepTypeRest, ModeCurrent, 0, 60, "Rest");
  StepClass discharge = Step(StepTypeNormal, ModeCurrent, -1.0f, 150, "Discharge to 3.0 V");
  Exit(discharge, 0, ExitQuantityVoltage, ExitConditionAtOrBelow, 3.0f);
  ScheduleClass sched;
  const StepClass steps[] = {charge, rest, discharge};
  int16_t number = 0;
  for (const StepClass& s : steps) {
    sched.StepAt(number) = s;
    sched.StepAt(number).FirmwareStepNumber = static_cast<int16_t>(number + 1);
    ++number;
  }
  sched.StepCount = number;
  sched.FileId(kIdSchedule);
  sched.version(kVerSchedule);
  return sched;
}

void NameUnit(UnitClass& u, int slot, uint16_t port) {
  u.SetName("Simulated 7350 unit " + std::to_string(slot + 1));
  u.SetUniqueId(kUnitIds[slot]);
  u.SetCardNumber(4);
  u.SetIpAddress(kLoopback);
  u.SetPortNumber(static_cast<int16_t>(port));
}

bool SaveHardwareList(const TryOutPaths& staged, const SimulatedPorts& ports) {
  DataFolderScope scope(staged.dataFolder);
  SystemClass& sys = TheSystem();
  sys.SetCommsMode(0);
  sys.SetUnitCount(static_cast<int16_t>(ports.units.size()));
  for (size_t i = 0; i < ports.units.size(); ++i) NameUnit(sys.UnitAt(static_cast<int>(i)), static_cast<int>(i), ports.units[i]);
  sys.SetFraCount(static_cast<int16_t>(ports.fras.empty() ? 0 : 1));
  if (!ports.fras.empty()) {
    FraClass& f = sys.FraAt(0);
    f.SetName("Simulated FRA option");
    f.SetUniqueId("simfra01");
    f.SetCardNumber(4);
    f.SetIpAddress(kLoopback);
    f.SetPortNumber(static_cast<int16_t>(ports.fras.front()));
    f.SetAssignedToUnit(0);
  }
  return sys.Save();
}

bool SaveExperiment(const TryOutPaths& final, const TryOutPaths& staged, const SimulatedPorts& ports) {
  ExperimentClass e;
  NameUnit(e.UnitAt(0), 0, ports.units.front());
  for (int c : {0, 1}) {
    MainChannelClass& ch = e.UnitAt(0).MainChannelAt(c);
    ch.SetConfigured(true);
    ch.SetScheduleFilename(final.schedule);
    ch.SetCapacity(1.0f);
  }
  e.SetUnitCount(1);
  e.SetComment("Charge, rest and discharge on two channels of a simulated unit");
  e.SetSafetyVoltageUpperEnabled(-1);
  e.SetSafetyVoltageUpperLimit(4.3f);
  e.SetSafetyVoltageLowerEnabled(-1);
  e.SetSafetyVoltageLowerLimit(2.5f);
  e.SetDataFile(final.dataFile);
  e.SetFileId(kIdExperiment);
  return e.Save(staged.experiment);
}

// The project's entries are relative to its folder ("\\name.tsc"), so the
// project reads the same once its folder has moved into place; the default
// names of its lists are the final paths.
bool SaveProject(const TryOutPaths& final, const TryOutPaths& staged) {
  DataFolderScope scope(final.dataFolder);
  ProjectClass p;
  p.CreateDefault();
  p.SetName("Try-out");
  p.SetComment("A sample project run against simulated units");
  p.SetLastSaveLocation(staged.project);
  std::string schedule = staged.schedule, experiment = staged.experiment;
  p.AddFile(schedule, "", false, false, kIdSchedule);
  p.AddFile(experiment, "", false, false, kIdExperiment);
  p.SetDefaultFileName(ProjectList::Schedule, final.schedule);
  p.SetDefaultFileName(ProjectList::Experiment, final.experiment);
  return p.Save(staged.project);
}

bool WriteSettings(const TryOutPaths& final, const TryOutPaths& staged) {
  std::ofstream out(staged.settingsFile, std::ios::binary | std::ios::trunc);
  out << "[Options]\n"
      << "DataFolder=" << fs::path(final.dataFolder).parent_path().string() << "\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::vector<std::string> SimulatorArguments() {
  char scale[32], capacity[32];
  std::snprintf(scale, sizeof scale, "%g", kTimeScale);
  std::snprintf(capacity, sizeof capacity, "%g", kCellCapacity);
  return {"--units", "2", "--fras", "1", "--time-scale", scale, "--cell-capacity", capacity};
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
  return p;
}

bool PrepareTryOut(const std::string& folder, const SimulatedPorts& ports, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (ports.units.size() != 2) return fail("The try-out needs two simulated units.");
  if (folder.empty()) return fail("No folder was given for the try-out.");
  const fs::path target = fs::absolute(fs::path(folder)).lexically_normal();
  const TryOutPaths final = PathsOf(target.string());
  // Staged beside the target under a name of this process, so two try-outs
  // never write into one folder and a broken one leaves only its own.
  const fs::path staging = target.parent_path() / (target.filename().string() + ".new-" + std::to_string(::getpid()));
  const TryOutPaths staged = PathsOf(staging.string());
  std::error_code ec;
  fs::remove_all(staging, ec);
  for (const std::string& f : {staged.configHome + "/Galvora", staged.dataHome, staged.cacheHome, staged.dataFolder,
                               fs::path(staged.dataFile).parent_path().string()}) {
    fs::create_directories(f, ec);
    if (ec) return fail("The try-out folder " + f + " could not be made: " + ec.message());
  }
  auto abandon = [&](const std::string& why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return fail(why);
  };
  if (!WriteSettings(final, staged)) return abandon("The try-out's settings could not be written.");
  if (!SaveHardwareList(staged, ports)) return abandon("The try-out's hardware list could not be written.");
  if (!SampleSchedule().Save(staged.schedule)) return abandon("The sample schedule could not be written.");
  if (!SaveExperiment(final, staged, ports)) return abandon("The sample experiment could not be written.");
  if (!SaveProject(final, staged)) return abandon("The sample project could not be written.");

  // The earlier try-out's folder goes only once the new one is complete.
  fs::remove_all(target, ec);
  if (ec) return abandon("The earlier try-out folder " + target.string() + " could not be removed: " + ec.message());
  fs::rename(staging, target, ec);
  if (ec) return abandon("The try-out folder could not be moved into place: " + ec.message());
  return true;
}

TryOutLock::~TryOutLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool TryOutLock::Acquire(const std::string& folder, std::string* error) {
  const fs::path target = fs::absolute(fs::path(folder)).lexically_normal();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  const std::string path = target.string() + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "The try-out's lock file " + path + " could not be made: " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    if (error) *error = "Another try-out is running in " + target.string() + ".";
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

std::vector<std::string> TryOutEnvironment(const TryOutPaths& paths, const std::vector<std::string>& environment) {
  const std::pair<const char*, std::string> own[] = {
      {"XDG_CONFIG_HOME", paths.configHome}, {"XDG_DATA_HOME", paths.dataHome}, {"XDG_CACHE_HOME", paths.cacheHome}};
  std::vector<std::string> out;
  for (const std::string& e : environment) {
    bool replaced = false;
    for (const auto& [name, value] : own)
      if (e.rfind(std::string(name) + "=", 0) == 0) replaced = true;
    if (!replaced) out.push_back(e);
  }
  for (const auto& [name, value] : own) out.push_back(std::string(name) + "=" + value);
  return out;
}

}  // namespace tryout
