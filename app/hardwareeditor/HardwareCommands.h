#pragma once
// The hardware window's commands on the hardware list: removing an item,
// switching the communication mode, reading an instrument's information,
// and deciding whether closing the window writes hardware.cfg.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HardwareEditorContext.h"
#include "HardwareEngine.h"
#include "HardwareTree.h"

class SystemClass;

namespace hwedit {

// Removes the item the node stands for (a channel or input node stands for
// its unit). Asks first when the prompt options' ConfirmHardwareRemoval is set; an item
// a running experiment uses is refused. A unit or analyser that exists in
// the engine is deleted there first: when the engine refuses, the user is
// told and the item stays. The kind's count is worked out again from the
// slots. hardware.cfg is not touched. True when the item was removed.
bool RemoveItem(SystemClass& system, const std::string& key, HardwareEngine& engine, const HardwareEditorContext& c);

// Switches the communication mode (0 Ethernet, 1 GPIB). Refused while
// experiments run, when the user says No, or when any unit or analyser to
// be removed is in use (nothing is removed then). Otherwise every unit and
// analyser of the old kind is removed, the counts are worked out from the
// slots, the engine drops every experiment and instrument, every item is
// marked not created in the engine and the mode is stored. True when the
// mode changed.
bool ChangeCommsMode(SystemClass& system, int16_t newMode, HardwareEngine& engine, const HardwareEditorContext& c);

// Text of a unit's hardware-options number for Get Info.
std::string GetOptionCardString(const std::string& sOptions);

// A GPIB analyser's calibration record split into week ("?" when the
// model keeps none), four-digit year and place. Nothing when the year is
// not a number.
struct FraCalibration {
  std::string week;
  int year = 0;
  std::string place;
};
std::optional<FraCalibration> ParseFraCalibration(int16_t model, const std::string& response);

// The GPIB analyser calls of Get Info; required. The hardware editor's
// windows install the program's; its own members set no analyser up.
class FraGpibService {
 public:
  virtual ~FraGpibService() = default;
  // Opens the analyser's device and sets it up; false when that failed.
  virtual bool FraInitialise(int16_t slot) { return false; }
  // The calibration record ("" when it could not be read).
  virtual std::string FraGetCal(int16_t slot) { return {}; }
};

// Get Info for the node: creates the instrument in the engine at the
// address the command path uses when it is not there yet, reads its
// information and shows it (or the error). Chamber controllers and
// boosters have none; "pc", "bin" and no node do nothing.
void GetInfo(SystemClass& system, const std::string& key, HardwareEngine& engine, const HardwareEditorContext& c);

// One showing of the hardware window: the list as it stood when the
// window opened, so that closing writes hardware.cfg only when the list or
// the mode changed.
class HardwareSession {
 public:
  // The questions of Close go to `ui`.
  HardwareSession(platform::Ui& ui, SystemClass& system);
  bool Changed();
  // What closing does: nothing when unchanged; otherwise the list is saved
  // (asking first when the file found at start-up could not be read). A
  // failed save asks Retry (save again) or Cancel (close without saving).
  // True when the window may close.
  bool Close();

 private:
  platform::Ui& ui_;
  SystemClass& system_;
  std::optional<std::vector<uint8_t>> opened_;
};

}  // namespace hwedit
