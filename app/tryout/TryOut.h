#pragma once
// The try-out without hardware: a folder of its own holding the settings,
// the application data and the data folder of a program started against
// simulated units, with a hardware list naming those units at their ports
// and a small sample project: a schedule of a charge, a rest and a
// discharge ending on voltage, and an experiment running it on two
// channels; with a chamber, a second schedule (a rest, an impedance sweep,
// a short charge and a rest) and an experiment running it on one channel
// at two chamber temperatures. Every sample experiment holds all of the
// try-out's equipment, as the hardware list has it.
// Nothing here reads or writes the user's own settings or data.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LockFile.h"
#include "platform/ProgramEnd.h"

class ProjectClass;
class SystemClass;
namespace platform {
class Ui;
class Clock;
}

namespace tryout {

// What a preparation works with of the program it runs in: the hardware
// list it fills and saves, the program's data folder, pointed at the
// try-out's while the list and the project are written there, the open
// project (the samples' experiments are saved as its experiments are, and
// the sample project is shown in its windows), and the Ui the saves of the
// sample schedules and experiments report a failure on.
struct TryOutProgram {
  SystemClass& system;
  std::string& dataFolder;
  ProjectClass& project;
  platform::Ui& ui;
  // The samples' files are dated with its time.
  platform::Clock& clock;
};

// The simulated instruments the try-out runs against, as galvora-sim
// announced them.
struct SimulatedPorts {
  std::vector<uint16_t> units;  // unit 0, 1, ...
  std::vector<uint16_t> fras;   // FRA option 0, ...
};

// Reads one line galvora-sim prints ("unit 0 listening on 127.0.0.1:4711",
// "fra 0 listening on ..."), adding its port in the instrument's place.
// False for any other line, an address other than 127.0.0.1 or a port
// outside 1-65535.
bool ReadListeningLine(const std::string& line, SimulatedPorts& ports);

// Where everything of a prepared try-out folder lies.
struct TryOutPaths {
  std::string folder;        // the try-out's own folder
  std::string configHome;    // XDG_CONFIG_HOME of the program
  std::string dataHome;      // XDG_DATA_HOME of the program
  std::string cacheHome;     // XDG_CACHE_HOME of the program
  std::string settingsFile;  // configHome/Galvora/galvora.ini
  std::string dataFolder;    // the program's data folder (hardware.cfg)
  std::string hardwareList;
  std::string schedule;
  std::string experiment;
  std::string project;
  std::string dataFile;      // the .dat the sample experiment records into
  std::string fraFile;       // its impedance data file
  std::string sweepSchedule;    // the second sample: impedance and charge
  std::string sweepExperiment;  // ... run at each temperature of a sweep
  std::string sweepDataFile;    // its .dat, named for each temperature by the sweep
  std::string sweepFraFile;     // its impedance data file
  std::string chamberSettings;  // the chamber driver's settings in the data folder
  std::string resistorTable;    // the calibration station's resistors, in the application-data folder
  std::string calibrationScript;  // the README's example calibration script, in the project folder
};
TryOutPaths PathsOf(const std::string& folder);

// The unique ids the hardware list and the experiment give the units.
inline constexpr const char* kUnitIds[] = {"sim01", "sim02"};

// The try-out's simulated units run in real time, one unit second to a
// second: the program stamps each step's start and counts a step's time
// left on its own clock, while the readings carry the unit's time, so a
// unit running faster would show one run on two clocks.
inline constexpr double kTimeScale = 1;
// The capacity of the try-out's simulated cells (ampere-seconds; 3.0 V
// empty, 4.2 V full, 0.05 ohm): on the lithium-ion cells the units run the
// sample's 1 A charge from empty to 4.1 V takes about 110 s, its rest 60 s
// and its 1 A discharge to 3.0 V about 110 s (on the straight-line cell
// 105 s and 100 s), so the sample runs in four to five minutes.
inline constexpr double kCellCapacity = 120;
// What galvora-sim is started with for the try-out (after its path): two
// units and one FRA option on 127.0.0.1, in real time, on those cells, and
// the calibration station with its calibrator on channel 1 of the first.
std::vector<std::string> SimulatorArguments();

// What the try-out has besides two units.
struct TryOutBench {
  // The units and a stand-alone analyser (5945) wired to the first unit's
  // FRA front end, all on board 0 of the simulated GPIB bus that the
  // program loads in the try-out: the hardware list is in GPIB mode, and
  // the units on 127.0.0.1 and their FRA option are not used.
  bool gpib = false;
  // The pseudo-terminal of a simulated Kestrova chamber controller at
  // address 1, mapped to COM1; empty: no chamber (and no second sample).
  std::string chamber;
  // The folder of the files the program ships (its chamber settings): the
  // program copies those into its data folder when it starts, so the
  // try-out puts the same copies there itself, listed as its own. Empty:
  // none.
  std::string programFiles;
};
inline constexpr int kGpibBoard = 0;
inline constexpr int kGpibUnitAddresses[] = {5, 6};
inline constexpr int kGpibAnalyserAddress = 9;
inline constexpr int16_t kGpibAnalyserModel = 2;  // 5945
inline constexpr int kChamberComPort = 1;
inline constexpr int kChamberAddress = 1;
// The second sample's chamber temperatures and where the chamber is left.
inline constexpr float kSweepKelvin[] = {298.15f, 303.15f};
inline constexpr float kReturnKelvin = 298.15f;

// GALVORA_GPIB_SIM for the program in the GPIB bench: the units on the try-
// out's cells at their addresses, the analyser after the first, answering
// `year` (two digits) as the year of its calibration.
std::string GpibBusDescription(int year);
// Why the GPIB bench cannot be used, or "" when the units and the analyser
// listen at their addresses on the bus the program's GPIB service reaches
// (in galvora-try: the simulated bus's library and description that the
// environment names, as the program will find them).
std::string GpibBenchProblem();
// What galvora-chamber-sim is started with (after its path): the Kestrova
// controller at its address, quiet, reaching a set point in seconds.
std::vector<std::string> ChamberSimulatorArguments();
// Reads galvora-chamber-sim's line "kestrova controller at address 1 on
// /dev/pts/5" into the device; false for any other line or address.
bool ReadChamberLine(const std::string& line, std::string& device);

// The folder a try-out is asked to use, as an absolute path without a
// trailing separator: "~" or a leading "~/" stands for the home folder,
// and "." and ".." are taken by name. Empty when nothing is named, or the
// root folder.
std::string TryOutFolderPath(const std::string& folder);

// The file the try-out writes at the top of every folder it makes, listing
// every folder and file it made there (each file's size and a hash of its
// bytes); only a folder holding it is ever used again.
inline constexpr const char* kMarkerName = ".galvora-try-out";

// Why `folder` cannot be used for a try-out, naming it, or "" when it can:
// it is not there yet, it is an empty folder, or it is an earlier
// try-out's (its marker at its top).
std::string TryOutFolderProblem(const std::string& folder);

// Why a try-out may not start in `folder` (an earlier try-out or an empty
// folder) while a run records there: the first file below it, in name
// order and never through a link, that a run of this program or of any
// other marks as being recorded into (or that cannot be asked), named,
// with that the run must end first; or what in it cannot be read. "" when
// no file is, or the folder is not there. Nothing is moved or replaced
// while this says anything.
std::string RecordedProblem(const std::string& folder);

// Prepares the try-out folder for these simulated instruments (two units,
// the first with its FRA option when one is given). A folder that is
// neither new, empty nor an earlier try-out's is refused, and nothing in it
// is touched. Everything is written into a temporary folder beside it,
// "<folder>.new-<process id>" (made by this try-out alone: a folder of that
// name already there is refused and left as it is) and only then put in
// place: a new folder whole; an empty folder, or an earlier try-out holding
// nothing but what the try-out made, unchanged, receiving the new entries
// once the earlier ones have been moved aside and removed. An earlier
// try-out holding anything else (a file of the user's, a changed sample, a
// recorded run) is never replaced: it is kept whole beside the folder as
// "<folder> (earlier)" ("(earlier 2)", ...), and *note says so and where.
// Nothing is moved while a run records into a file in the folder
// (RecordedProblem), asked before anything is written and again just
// before anything moves. A preparation that fails leaves the folder as it
// was. False with the reason in *error.
bool PrepareTryOut(const TryOutProgram& program, const std::string& folder, const SimulatedPorts& ports,
                   std::string* error);
// The same with the bench: in the GPIB bench the ports are not needed.
bool PrepareTryOut(const TryOutProgram& program, const std::string& folder, const SimulatedPorts& ports,
                   const TryOutBench& bench, std::string* error, std::string* note = nullptr);

// Holds a try-out folder for one try-out at a time: a lock on the folder
// itself (made, empty, when it is not there yet), released when the object
// goes, so a second try-out never replaces the folder of a running one,
// whatever its environment and by whatever name it reaches the folder.
// The folder keeps its place while the try-out is prepared in it, and a
// folder the lock made goes again when it is still empty. Nothing is made
// beside the folder: a file of the user's there stays as it is.
class TryOutLock {
 public:
  TryOutLock() = default;
  ~TryOutLock() {
    const platform::InDestructor inDestructor;
    Release();
  }
  TryOutLock(const TryOutLock&) = delete;
  TryOutLock& operator=(const TryOutLock&) = delete;
  // False when another try-out holds the folder or it cannot be made or
  // locked (the reason in *error).
  bool Acquire(const std::string& folder, std::string* error);
  void Release();
  // The descriptor the folder is held through (-1 when it is not held),
  // handed to the program the try-out starts (kLockVariable): the folder
  // stays held while that program runs, whether the try-out that started
  // it still runs or not.
  int Descriptor() const { return lock_.Descriptor(); }

 private:
  platform::FolderLock lock_;
  std::string made_;  // the folder, when this lock made it
};

// The number of the descriptor through which the program started by the
// try-out holds the try-out's folder (TryOutLock::Descriptor).
inline constexpr const char* kLockVariable = "GALVORA_TRYOUT_LOCK";
// In the program: keeps the descriptor the try-out handed it (the variable
// names an open folder) open for as long as the program runs, and never
// hands it on to a program it starts in turn (a document's viewer); the
// variable goes from the environment. Called at the start, before any
// thread is made.
void KeepHandedLock();

// Whether a message can be shown on a screen: the environment (`variable`
// answers a name's value or nullptr) names a display (DISPLAY or
// WAYLAND_DISPLAY) and does not send Qt offscreen or nowhere.
bool HasDisplay(const std::function<const char*(const char*)>& variable);

// What the program is told to show in its window when the try-out runs its
// units on 127.0.0.1 although the GPIB bench was not turned down
// (--ethernet): the note, naming why, in the environment variable; the
// user turns it off with the key of the try-out's settings, which a later
// try-out keeps.
inline constexpr const char* kNoteVariable = "GALVORA_TRYOUT_NOTE";
inline constexpr const char* kNoteSection = "TryOut";
inline constexpr const char* kNoteShownKey = "ShowEthernetNote";
// Where the program is told an earlier try-out was kept whole beside the
// folder (PrepareTryOut's note): shown in its window every time it comes.
inline constexpr const char* kKeptVariable = "GALVORA_TRYOUT_KEPT";
// The note for the units on 127.0.0.1 because of `why`.
std::string EthernetFallbackNote(const std::string& why);

// The environment the program runs under in the try-out: the given one with
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME pointing into the
// try-out folder ("NAME=value" entries). With the simulated bus's library
// (an absolute path) the program's GPIB service loads it, and finds the
// bus `gpibBus` describes; without, any such variables inherited go. A
// note for the program's window goes in kNoteVariable, and where an
// earlier try-out was kept in kKeptVariable, and the descriptor of the
// folder's lock handed to it in kLockVariable; inherited ones never reach
// the program.
std::vector<std::string> TryOutEnvironment(const TryOutPaths& paths, const std::vector<std::string>& environment,
                                           const std::string& gpibLibrary = {}, const std::string& gpibBus = {},
                                           const std::string& note = {}, const std::string& kept = {},
                                           int lockDescriptor = -1);

}  // namespace tryout
