#pragma once
// Serial ports named COM1, COM2, ... mapped to device files by section
// "Ports" of the program's settings file ($XDG_CONFIG_HOME/Galvora/galvora.ini,
// else ~/.config/Galvora/galvora.ini):
//
//   [Ports]
//   COM3=/dev/ttyUSB0
//
// A COM number the section does not name is /dev/ttyS(n-1). Section and key
// names match without regard to case. Plain C++ and POSIX, so the chamber
// drivers and the program's serial service read the same table.
#include <map>
#include <string>

namespace serialports {

class PortTable {
 public:
  // The table of the program's settings file as it is now (an absent or
  // unreadable file gives the defaults only).
  static PortTable Load();
  // The table of the given INI file.
  static PortTable LoadFile(const std::string& iniPath);
  // The table of INI text.
  static PortTable FromIni(const std::string& text);

  // Device file of COM<comNumber> (1-based).
  std::string DeviceFor(int comNumber) const;

 private:
  std::map<int, std::string> entries_;
};

// The program's settings file, found as the program finds it.
std::string SettingsFilePath();

// Device file of COM<comNumber> from the program's settings file.
inline std::string DeviceForCom(int comNumber) { return PortTable::Load().DeviceFor(comNumber); }

}  // namespace serialports
