#pragma once
// ExperimentClass: one experiment. Its own copies of the hardware records
// it runs on (12 units, 96 analysers, 96 chamber controllers, 96 power
// boosters), the safety limits that guard its channels, its chamber sweep
// of up to 100 set points, the names of the data files its run writes and
// the header fields of the experiment file (.exp). It loads, saves and
// copies itself and brings its hardware copies into line with the
// hardware list. Every user holds an instance of its own.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "experiment/DocumentHeader.h"
#include "hardware/Fra.h"
#include "hardware/HardwareRecord.h"
#include "hardware/PowerBoo.h"
#include "hardware/TempCont.h"
#include "hardware/Unit.h"

class ProjectClass;
class SystemClass;
namespace platform {
class Ui;
}

class ExperimentClass : public DocumentHeader {
 public:
  static constexpr int kUnitSlots = 12;
  static constexpr int kFraSlots = 96;
  static constexpr int kTemperatureControllerSlots = 96;
  static constexpr int kPowerBoosterSlots = 96;
  static constexpr int kMaxTemperaturePoints = 100;
  // Size of an experiment file with n sweep points.
  static constexpr int64_t FileSize(int64_t points) { return 224796 + 8 * points; }

  // A record of no project, or of the project whose last experiment file
  // (ExperimentDefaultFileName) each Load and Save sets.
  ExperimentClass() = default;
  explicit ExperimentClass(ProjectClass& project) : project_(&project) {}
  ExperimentClass(const ExperimentClass&) = delete;
  ExperimentClass& operator=(const ExperimentClass&) = delete;

  // ---- Comment and data files (the file header is DocumentHeader) ---------------
  std::string Comment() const { return Comment_.Get(); }
  void SetComment(const std::string& v) { Comment_.Set(v); }
  // Stored relative to the project folder ("\run1.dat") when inside it.
  std::string DataFile() const { return DataFile_.Get(); }
  void SetDataFile(const std::string& v) { DataFile_.Set(v); }
  std::string FraFile() const { return FraFile_.Get(); }
  void SetFraFile(const std::string& v) { FraFile_.Set(v); }

  // ---- The folder its names are read against ---------------------------------------
  // The record's project-relative names (its data and impedance files, each
  // channel's schedule) are read against the project folder, or against
  // the folder the record was handed: an experiment run without its
  // project (named on the command line, no project open) is handed its own
  // folder and reads its names there, as the project it was saved in
  // would. Nothing outside the record changes with it; it is neither saved
  // nor copied.
  void SetNamesFolder(const std::string& folder) { namesFolder_ = folder; }
  std::string NamesFolder() const;
  // One of the record's names as the full path it leads to, and the name
  // the record keeps a full path by (relative where the path lies in the
  // folder its names are read against).
  std::string FullPathOf(const std::string& name) const;
  std::string NameOf(const std::string& path) const;

  // ---- Safety limits (flags 0 / -1, stored unchanged) ---------------------------
#define GALVORA_EXP_VALUE(Type, Prop)            \
  Type Prop() const { return Prop##_; }          \
  void Set##Prop(Type v) { Prop##_ = v; }
  GALVORA_EXP_VALUE(int16_t, SafetyVoltageUpperEnabled)
  GALVORA_EXP_VALUE(float, SafetyVoltageUpperLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyVoltageLowerEnabled)
  GALVORA_EXP_VALUE(float, SafetyVoltageLowerLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyCurrentUpperEnabled)
  GALVORA_EXP_VALUE(float, SafetyCurrentUpperLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyCurrentLowerEnabled)
  GALVORA_EXP_VALUE(float, SafetyCurrentLowerLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyTemperatureUpperEnabled)
  GALVORA_EXP_VALUE(float, SafetyTemperatureUpperLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyTemperatureLowerEnabled)
  GALVORA_EXP_VALUE(float, SafetyTemperatureLowerLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyTemperatureOptionChannelToUse)
  GALVORA_EXP_VALUE(int16_t, SafetyChargeUpperEnabled)
  GALVORA_EXP_VALUE(float, SafetyChargeUpperLimit)
  GALVORA_EXP_VALUE(int16_t, SafetyChargeLowerEnabled)
  GALVORA_EXP_VALUE(float, SafetyChargeLowerLimit)

  // ---- Chamber sweep ---------------------------------------------------------------
  GALVORA_EXP_VALUE(int16_t, UsingTemperatureControl)
  GALVORA_EXP_VALUE(int16_t, NumTemperaturePoints)
  GALVORA_EXP_VALUE(int16_t, TemperaturePointIndex)
  GALVORA_EXP_VALUE(int16_t, UseRampRate)
  GALVORA_EXP_VALUE(float, RampRate)  // kelvin per second
  GALVORA_EXP_VALUE(int16_t, UseReturnTemperature)
  GALVORA_EXP_VALUE(float, ReturnTemperature)  // kelvin
  GALVORA_EXP_VALUE(int16_t, UsingHumidityControl)
  // The set point at TemperaturePointIndex (kelvin, percent relative
  // humidity); a cursor outside 0..99 is run-time error 9.
  float TemperaturePoint() const { return temperaturePoints_[PointSlot()]; }
  void SetTemperaturePoint(float v) { temperaturePoints_[PointSlot()] = v; }
  float HumidityPoint() const { return humidityPoints_[PointSlot()]; }
  void SetHumidityPoint(float v) { humidityPoints_[PointSlot()] = v; }

  // ---- Run-time fields (never saved) -----------------------------------------------
  GALVORA_EXP_VALUE(int16_t, CurrentRunningScheduleNumber)
  GALVORA_EXP_VALUE(int16_t, FraFileHandle)
  std::string UniqueName() const { return UniqueName_; }
  void SetUniqueName(const std::string& v) { UniqueName_ = v; }

  // ---- Hardware copies -------------------------------------------------------------
  GALVORA_EXP_VALUE(int16_t, UnitCount)
  GALVORA_EXP_VALUE(int16_t, UnitIndex)
  GALVORA_EXP_VALUE(int16_t, FraCount)
  GALVORA_EXP_VALUE(int16_t, FraIndex)
  GALVORA_EXP_VALUE(int16_t, TemperatureControllerCount)
  GALVORA_EXP_VALUE(int16_t, TemperatureControllerIndex)
  GALVORA_EXP_VALUE(int16_t, PowerBoosterCount)
  GALVORA_EXP_VALUE(int16_t, PowerBoosterIndex)
#undef GALVORA_EXP_VALUE

  // The item in the slot at the kind's cursor, created first when the slot
  // holds none; a cursor outside the slots is run-time error 9 and creates
  // nothing. The reference is the stored object itself.
  UnitClass& Unit() { return *Slot(units_, UnitIndex_); }
  FraClass& Fra() { return *Slot(fras_, FraIndex_); }
  TemperatureControllerClass& TemperatureController() { return *Slot(tempCtrls_, TemperatureControllerIndex_); }
  PowerBoosterClass& PowerBooster() { return *Slot(boosters_, PowerBoosterIndex_); }
  // Shared handles on the same objects, for holders that keep an item.
  std::shared_ptr<UnitClass> UnitRef() { return Slot(units_, UnitIndex_); }
  std::shared_ptr<FraClass> FraRef() { return Slot(fras_, FraIndex_); }
  std::shared_ptr<TemperatureControllerClass> TemperatureControllerRef() {
    return Slot(tempCtrls_, TemperatureControllerIndex_);
  }
  std::shared_ptr<PowerBoosterClass> PowerBoosterRef() { return Slot(boosters_, PowerBoosterIndex_); }
  // Put the given object itself into the slot at the cursor (an empty
  // handle empties the slot; the next access fills it with a fresh item).
  void SetUnit(std::shared_ptr<UnitClass> obj) { Place(units_, UnitIndex_, std::move(obj)); }
  void SetFra(std::shared_ptr<FraClass> obj) { Place(fras_, FraIndex_, std::move(obj)); }
  void SetTemperatureController(std::shared_ptr<TemperatureControllerClass> obj) {
    Place(tempCtrls_, TemperatureControllerIndex_, std::move(obj));
  }
  void SetPowerBooster(std::shared_ptr<PowerBoosterClass> obj) {
    Place(boosters_, PowerBoosterIndex_, std::move(obj));
  }
  // The same by slot number, leaving the cursors alone.
  UnitClass& UnitAt(int slot) { return *SlotAt(units_, slot); }
  FraClass& FraAt(int slot) { return *SlotAt(fras_, slot); }
  TemperatureControllerClass& TemperatureControllerAt(int slot) { return *SlotAt(tempCtrls_, slot); }
  PowerBoosterClass& PowerBoosterAt(int slot) { return *SlotAt(boosters_, slot); }

  // ---- File and copying ----------------------------------------------------------
  // Reads an experiment file; the counts become the numbers of items in
  // use, DataFile and FraFile their project-relative form. Its status line
  // and its failures (result False) are shown on the Ui it is handed.
  bool Load(platform::Ui& ui, const std::string& sFilename);
  // The same for a file or for an experiment's bytes in memory.
  bool Load(platform::Ui& ui, const binio::ByteSource& source);
  // Whether a load tells the user: its status line, busy cursor and the box
  // of a failure (Shown), or nothing at all (Unshown: a caller that only
  // looks at a file the program will load again, and report, later).
  enum class LoadPrompts { Shown, Unshown };
  bool Load(platform::Ui& ui, const std::string& sFilename, LoadPrompts prompts);
  // Writes the record as held; the file is replaced only when the whole
  // record was written, so a failed save leaves the earlier file whole.
  // Its status line and a failure are shown on `ui`.
  bool Save(platform::Ui& ui, const std::string& sFilename);
  // The same bytes into a sink in memory (a check that saves and reads
  // back many experiments); nothing is written to disk.
  bool Save(platform::Ui& ui, binio::ByteSink& sink);
  // Becomes a copy of the other record (all but LastSaveLocation); walks
  // the source through its own cursors.
  void Copy(ExperimentClass& ClassToCopy);

  // Brings the hardware copies in use into line with the hardware list by
  // unique id, tracing each change; an item the list no longer holds is
  // named in a message on `ui`. True when any compared property was copied.
  bool CheckForSystemHardwareChanges(SystemClass& sys, platform::Ui& ui);
  // Holds a copy of every FRA, temperature controller and power booster of
  // the hardware list, with the list's counts (units are the caller's).
  void CopyAncillariesOfTheSystem(SystemClass& sys);

 private:
  // A load shown on `shownOn`, or not shown at all (nullptr).
  bool LoadFrom(const binio::ByteSource& source, platform::Ui* shownOn);
  size_t PointSlot() const {
    if (TemperaturePointIndex_ < 0 || TemperaturePointIndex_ >= kMaxTemperaturePoints)
      hardware::SubscriptOutOfRange();
    return static_cast<size_t>(TemperaturePointIndex_);
  }
  template <class T, size_t N>
  static std::shared_ptr<T>& SlotAt(std::array<std::shared_ptr<T>, N>& slots, int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= N) hardware::SubscriptOutOfRange();
    auto& p = slots[static_cast<size_t>(slot)];
    if (!p) p = std::make_shared<T>();
    return p;
  }
  template <class T, size_t N>
  static std::shared_ptr<T>& Slot(std::array<std::shared_ptr<T>, N>& slots, int16_t cursor) {
    return SlotAt(slots, cursor);
  }
  template <class T, size_t N>
  static void Place(std::array<std::shared_ptr<T>, N>& slots, int16_t cursor, std::shared_ptr<T> obj) {
    if (cursor < 0 || static_cast<size_t>(cursor) >= N) hardware::SubscriptOutOfRange();
    slots[static_cast<size_t>(cursor)] = std::move(obj);
  }
  // Runs a save of the record under the name sFilename through `write`.
  template <class Write>
  bool SaveAs(platform::Ui& ui, const std::string& sFilename, Write&& write);
  void ReadRecord(binio::BinFile& file, const std::string& sFilename);
  void WriteRecord(binio::BinFile& file);
  // The project's last experiment file becomes sFilename; the name as the
  // project holds it (trimmed) for the status line.
  std::string NameAsLastFile(const std::string& sFilename);

  ProjectClass* project_ = nullptr;
  hardware::FixedText<400> Comment_;
  hardware::FixedText<256> DataFile_;
  hardware::FixedText<256> FraFile_;
  int16_t UnitCount_ = 0;
  std::array<std::shared_ptr<UnitClass>, kUnitSlots> units_;
  int16_t FraCount_ = 0;
  std::array<std::shared_ptr<FraClass>, kFraSlots> fras_;
  int16_t TemperatureControllerCount_ = 0;
  std::array<std::shared_ptr<TemperatureControllerClass>, kTemperatureControllerSlots> tempCtrls_;
  int16_t PowerBoosterCount_ = 0;
  std::array<std::shared_ptr<PowerBoosterClass>, kPowerBoosterSlots> boosters_;
  int16_t SafetyVoltageUpperEnabled_ = 0;
  float SafetyVoltageUpperLimit_ = 0;
  int16_t SafetyVoltageLowerEnabled_ = 0;
  float SafetyVoltageLowerLimit_ = 0;
  int16_t SafetyCurrentUpperEnabled_ = 0;
  float SafetyCurrentUpperLimit_ = 0;
  int16_t SafetyCurrentLowerEnabled_ = 0;
  float SafetyCurrentLowerLimit_ = 0;
  int16_t SafetyTemperatureUpperEnabled_ = 0;
  float SafetyTemperatureUpperLimit_ = 0;
  int16_t SafetyTemperatureLowerEnabled_ = 0;
  float SafetyTemperatureLowerLimit_ = 0;
  int16_t SafetyTemperatureOptionChannelToUse_ = 0;
  int16_t SafetyChargeUpperEnabled_ = 0;
  float SafetyChargeUpperLimit_ = 0;
  int16_t SafetyChargeLowerEnabled_ = 0;
  float SafetyChargeLowerLimit_ = 0;
  int16_t UsingTemperatureControl_ = 0;
  int16_t NumTemperaturePoints_ = 0;
  std::array<float, kMaxTemperaturePoints> temperaturePoints_{};
  int16_t UseRampRate_ = 0;
  float RampRate_ = 0;
  int16_t UseReturnTemperature_ = 0;
  float ReturnTemperature_ = 0;
  int16_t UsingHumidityControl_ = 0;
  std::array<float, kMaxTemperaturePoints> humidityPoints_{};
  int16_t UnitIndex_ = 0;
  int16_t FraIndex_ = 0;
  int16_t TemperatureControllerIndex_ = 0;
  int16_t PowerBoosterIndex_ = 0;
  int16_t CurrentRunningScheduleNumber_ = 0;
  int16_t FraFileHandle_ = 0;
  std::string UniqueName_;
  int16_t TemperaturePointIndex_ = 0;
  std::string namesFolder_;
};

// The hardware-list slot (0..11) of the unit in experiment unit slot
// iExpUnitIndex, matched by unique id; no value when the list holds no
// such unit (never slot 0 in its place). Leaves the experiment's
// UnitIndex at iExpUnitIndex and, on a match, the list's UnitIndex on the
// slot found. An index outside 0..11 is run-time error 9.
std::optional<int16_t> GetSystemUnitIndexFromExperimentUnitIndex(int16_t iExpUnitIndex, ExperimentClass& oExperiment,
                                                                 SystemClass& sys);
