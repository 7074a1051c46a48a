#pragma once
// The hardware list: the communication mode of the whole system and fixed
// slots for 12 units, 96 analysers, 96 chamber controllers and 96 power
// boosters, saved as hardware.cfg in the data folder. The program holds
// one list, handed to every subsystem that reaches the hardware, and the
// live state of every channel is held by its units.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/EngineCodes.h"
#include "hardware/Fra.h"
#include "hardware/HardwareRecord.h"
#include "hardware/PowerBoo.h"
#include "hardware/TempCont.h"
#include "hardware/Unit.h"
#include "platform/binio.h"

namespace platform {
class Ui;
}

// Instrument types of the engine's reading keys
// (key = type << 24 | instrument id << 16 | channel << 8 | reading index).
using formats::INSTRUMENT_TYPE;
using enum formats::INSTRUMENT_TYPE;

class SystemClass {
 public:
  static constexpr int kUnitSlots = 12;
  static constexpr int kFraSlots = 96;
  static constexpr int kTemperatureControllerSlots = 96;
  static constexpr int kPowerBoosterSlots = 96;
  // Bytes of a version "5" file written by Save, whatever the items.
  static constexpr int64_t kFileSize = 223522;
  static constexpr const char* kFileName = "hardware.cfg";

  SystemClass();
  ~SystemClass();
  SystemClass(const SystemClass&) = delete;
  SystemClass& operator=(const SystemClass&) = delete;

  std::string FileId() const { return FileId_.Get(); }
  void SetFileId(const std::string& v) { FileId_.Set(v); }
  std::string version() const { return version_.Get(); }
  void SetVersion(const std::string& v) { version_.Set(v); }
  // 0 Ethernet, 1 GPIB.
  int16_t CommsMode() const { return CommsMode_; }
  void SetCommsMode(int16_t v) { CommsMode_ = v; }

  int16_t UnitCount() const { return UnitCount_; }
  void SetUnitCount(int16_t v) { UnitCount_ = v; }
  int16_t UnitIndex() const { return UnitIndex_; }
  void SetUnitIndex(int16_t v) { UnitIndex_ = v; }
  int16_t FraCount() const { return FraCount_; }
  void SetFraCount(int16_t v) { FraCount_ = v; }
  int16_t FraIndex() const { return FraIndex_; }
  void SetFraIndex(int16_t v) { FraIndex_ = v; }
  int16_t TemperatureControllerCount() const { return TemperatureControllerCount_; }
  void SetTemperatureControllerCount(int16_t v) { TemperatureControllerCount_ = v; }
  int16_t TemperatureControllerIndex() const { return TemperatureControllerIndex_; }
  void SetTemperatureControllerIndex(int16_t v) { TemperatureControllerIndex_ = v; }
  int16_t PowerBoosterCount() const { return PowerBoosterCount_; }
  void SetPowerBoosterCount(int16_t v) { PowerBoosterCount_ = v; }
  int16_t PowerBoosterIndex() const { return PowerBoosterIndex_; }
  void SetPowerBoosterIndex(int16_t v) { PowerBoosterIndex_ = v; }

  // The item in the slot at the kind's cursor, created on first access; a
  // cursor outside the slots raises run-time error 9 and creates nothing.
  UnitClass& Unit();
  FraClass& Fra();
  TemperatureControllerClass& TemperatureController();
  PowerBoosterClass& PowerBooster();
  // A new (empty) item in the slot at the cursor, in place of the one
  // there; a cursor outside the slots raises run-time error 9.
  void ResetUnit();
  void ResetFra();
  void ResetTemperatureController();
  void ResetPowerBooster();
  // The same by slot number, leaving the cursors alone.
  UnitClass& UnitAt(int slot);
  FraClass& FraAt(int slot);
  TemperatureControllerClass& TemperatureControllerAt(int slot);
  PowerBoosterClass& PowerBoosterAt(int slot);

  // Reads hardware.cfg from the data folder (versions "5" and "4"). No file:
  // the default unit in slot 0 and False. A file that is not a hardware
  // list is renamed to hardware.cfg.bad, the user is told and the default
  // unit is made (False). A version this program does not read leaves the
  // file alone, tells the user and answers False; the next Save first moves
  // that file to hardware.cfg.v<version>. A file that cannot be read, or a
  // record that cannot be read, ends the load with a message (False); the
  // next Save first moves that file to hardware.cfg.bad.
  bool Load();
  // The same over a source: the file at its path as above, or the bytes of
  // a list in memory, read with the same checks and messages. Bytes in
  // memory are their owner's: a foreign or unreadable list in memory is
  // reported and the default unit made as for a file, but nothing is
  // renamed and nothing is kept aside by the next Save; the messages name
  // the folder of the source's name.
  bool Load(const binio::ByteSource& source);
  // Writes hardware.cfg (version "5", 223522 bytes) through a temporary
  // file renamed over the old one, so a failed save leaves the old file
  // whole. False with a message on any failure.
  bool Save();
  // The bytes Save writes (version "5", 223522 bytes), built in the
  // storage of `buffer` (emptied first; a caller that builds many lists
  // hands the last one back). Sets FileId and version as Save does. Throws
  // std::runtime_error when a record cannot be written.
  std::vector<uint8_t> ToBytes(std::vector<uint8_t> buffer = {});
  // Full path of the hardware list file in the data folder `dataFolder`.
  static std::string HardwareFilePath(const std::string& dataFolder);
  // The data folder the list's file lies in, asked of the function its
  // owner set (the program session sets the session's data folder). A list
  // with none set has no file: Load and Save of the file throw.
  void SetDataFolder(std::function<std::string()> dataFolder) { dataFolder_ = std::move(dataFolder); }
  // The prompt port the list's messages and status texts go to, asked of
  // the function its owner set each time one is shown (the program session
  // sets its services' Ui). A list with none set throws
  // platform::MissingPlatformService when it has something to show.
  void SetPrompt(std::function<platform::Ui&()> prompt) { prompt_ = std::move(prompt); }
  std::string DataFolder() const;
  // The bytes of the list as it stands: the file head as read, the
  // communication mode, every count and every slot. Two images compare
  // equal exactly when saving would write the same list.
  std::vector<uint8_t> ListImage();
  // True while the list file found at start-up could not be read whole:
  // the next Save keeps it aside under another name.
  bool KeepsUnreadFileAside() const { return !keepAsideSuffix_.empty(); }

  // Frees every booking: InUse cleared on every unit, analyser, chamber
  // controller and booster and Configured on every main channel (at
  // start-up and when all experiments have been stopped). At start-up the
  // analysers are also marked not opened (GpibId -1).
  void ReleaseAll(bool startUp);
  // Slot of the booster that drives main channel `channel` of unit `unit`:
  // the first named booster assigned to both, or -1 when there is none.
  int PowerBoosterSlotFor(int unit, int channel);

  // Becomes a copy of the source list (CommsMode and PowerBoosterIndex
  // apart); leaves the cursors at 11, 95, 95 (and the source's boosters'
  // cursor at 95).
  void Copy(SystemClass& ClassToCopy);

  // ---- Live channel state from the engine --------------------------------

  // The main channel of the list at unit slot and channel index, or
  // nullptr, with a trace line naming `what`, when the pair is outside the
  // list. Used by every engine event, which must never reach beyond it.
  MainChannelClass* SystemChannel(int unit, int channel, const std::string& what);
  // Stores the reading sets of one NewReadings event: (key, value) pairs in
  // the event's order; the readings of one channel that follow each other
  // form a set. A bad set (a value that is no finite 32-bit float, a DC key
  // naming no unit 0-11 or channel 0-7, an impedance set naming a channel
  // outside the list, a point count at its limit) is skipped whole and
  // counted; the sets after it are stored. An impedance set that names no
  // cell channel (no pstat unit and channel readings) is not stored.
  // Returns the number of bad sets.
  int StoreReadings(const std::vector<std::pair<int32_t, double>>& readings);
  // NewReading and NewImpedanceReading cleared on all 96 main channels,
  // once every subscriber of a NewReadings event has seen its readings.
  void ClearNewReadingFlags();
  // The engine's step change on a channel; in GPIB mode an impedance step
  // queues a job at the channel's analyser. False when the channel is
  // outside the list.
  bool StepNumberChange(int16_t instrumentID, int16_t channelNumber, int32_t scheduleRepeat, int16_t stepNumber,
                        int32_t stepRepeat, double now);
  // The engine's other events on one channel, acting on the channel they
  // name; an instrument id or channel number outside the list is ignored
  // with a trace line (False, or no outcome).
  bool ChannelPause(int16_t instrumentID, int16_t channelNumber);
  bool ChannelResume(int16_t instrumentID, int16_t channelNumber);
  bool VoltageRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode);
  bool CurrentRangeChange(int16_t instrumentID, int16_t channelNumber, int16_t rangeCode);
  std::optional<SafetyLimitOutcome> SafetyLimitExceeded(int16_t instrumentID, int16_t channelNumber,
                                                        int16_t reasonCode);
  // The engine reported the channel complete. True when it belonged to a
  // run and is now complete (then the run is refreshed and its live traces
  // of the channel end); writes the "Channel complete" trace line either way.
  bool ChannelComplete(int16_t instrumentID, int16_t channelNumber);
  // Removes the jobs of one unit channel from every analyser's queue.
  void RemoveFraJobs(int16_t unit, int16_t channel);
  // Empties every analyser's queue.
  void EmptyFraQueues();

 private:
  template <class R> bool ReadBlocks(R& r);
  template <class W> bool WriteBlocks(W& w);
  void MakeDefaultUnit();
  platform::Ui& Prompt() const;
  void ReportLoadError(const std::string& folder, const std::string& description);
  // Load's answer to a source that is not a hardware list: a file is
  // renamed aside (or kept aside by the next Save), and the user is told.
  void SetAsideForeignList(const binio::ByteSource& source);
  bool StoreDcSet(int32_t key, const std::array<std::optional<float>, 32>& v);
  bool StoreImpedanceSet(const std::array<std::optional<float>, 32>& v, bool last);
  // The main channel at unit slot and channel index, or nullptr outside
  // the list (no trace).
  MainChannelClass* ChannelAt(int unit, int channel);

  hardware::FixedText<32> FileId_;
  hardware::FixedText<16> version_;
  int16_t CommsMode_ = 0;
  int16_t UnitCount_ = 0;
  int16_t UnitIndex_ = 0;
  int16_t FraCount_ = 0;
  int16_t FraIndex_ = 0;
  int16_t TemperatureControllerCount_ = 0;
  int16_t TemperatureControllerIndex_ = 0;
  int16_t PowerBoosterCount_ = 0;
  int16_t PowerBoosterIndex_ = 0;
  // Units are large (their channels live in them) and a list that is not
  // read holds only the default one: each is made on its first access.
  std::array<std::unique_ptr<UnitClass>, kUnitSlots> units_;
  // The other kinds are small and a list read fills all their slots.
  hardware::SlotBlock<FraClass, kFraSlots> fras_;
  hardware::SlotBlock<TemperatureControllerClass, kTemperatureControllerSlots> tempCtrls_;
  hardware::SlotBlock<PowerBoosterClass, kPowerBoosterSlots> boosters_;
  // Set when Load left an existing file it could not read whole (".v" and
  // its version, or ".bad" after a record that could not be read): the next
  // Save first moves that file to its name with this ending.
  std::string keepAsideSuffix_;
  std::function<std::string()> dataFolder_;
  std::function<platform::Ui&()> prompt_;
};
