#pragma once
// The try-out without hardware: a folder of its own holding the settings,
// the application data and the data folder of a program started against
// simulated units, with a hardware list naming those units at their ports
// and a small sample project (a schedule of a charge, a rest and a
// discharge ending on voltage; an experiment running it on two channels).
// Nothing here reads or writes the user's own settings or data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tryout {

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
// empty, 4.2 V full, 0.05 ohm): the sample's 1 A charge from empty to
// 4.1 V takes 105 s, its rest 60 s and its 1 A discharge to 3.0 V 100 s,
// so the sample runs in four to five minutes.
inline constexpr double kCellCapacity = 120;
// What galvora-sim is started with for the try-out (after its path): two
// units and one FRA option on 127.0.0.1, in real time, on those cells.
std::vector<std::string> SimulatorArguments();

// Prepares the try-out folder for these simulated instruments (two units,
// the first with its FRA option when one is given): everything is written
// into a new folder beside it and moved into place whole, replacing an
// earlier try-out's folder (and any folder a broken preparation left), so
// the folder is either the complete new one or not there. False with the
// reason in *error.
bool PrepareTryOut(const std::string& folder, const SimulatedPorts& ports, std::string* error);

// Holds a try-out folder for one try-out at a time: a lock on the file
// "<folder>.lock" beside it, released when the object goes (or the process
// ends), so a second try-out never replaces the folder of a running one.
class TryOutLock {
 public:
  TryOutLock() = default;
  ~TryOutLock();
  TryOutLock(const TryOutLock&) = delete;
  TryOutLock& operator=(const TryOutLock&) = delete;
  // False when another try-out holds the folder or the lock file cannot be
  // made (the reason in *error).
  bool Acquire(const std::string& folder, std::string* error);

 private:
  int fd_ = -1;
};

// The environment the program runs under in the try-out: the given one with
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME pointing into the
// try-out folder ("NAME=value" entries).
std::vector<std::string> TryOutEnvironment(const TryOutPaths& paths, const std::vector<std::string>& environment);

}  // namespace tryout
