#pragma once
// One multichannel unit: identity, address and option cards (saved), its
// 8 main, 8 auxiliary temperature and 16 auxiliary voltage channels, and a
// few run-time values. It reads and writes its own record (version "1",
// 2990 bytes with its channel records; the legacy headerless version "0",
// 2608 bytes, is read too).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/AuxTCh.h"
#include "hardware/AuxVCh.h"
#include "hardware/HardwareRecord.h"
#include "hardware/MainCh.h"

class UnitClass : public hardware::InstrumentRecord {
 public:
  static constexpr int kMainChannels = 8;
  static constexpr int kAuxTChannels = 8;
  static constexpr int kAuxVChannels = 16;
  static constexpr size_t kRecordSize = 2990;
  static constexpr size_t kLegacyRecordSize = 2608;

  UnitClass();
  ~UnitClass();
  UnitClass(const UnitClass&) = delete;
  UnitClass& operator=(const UnitClass&) = delete;

  int16_t OptionCard() const { return OptionCard_; }
  void SetOptionCard(int16_t v) { OptionCard_ = v; }

  // The channel at the matching cursor; a cursor outside the array raises
  // run-time error 9.
  MainChannelClass& MainChannel();
  AuxVChannelClass& AuxVChannel();
  AuxTChannelClass& AuxTChannel();
  // Direct access by index (same checks), leaving the cursors alone.
  MainChannelClass& MainChannelAt(int index);
  AuxTChannelClass& AuxTChannelAt(int index);
  AuxVChannelClass& AuxVChannelAt(int index);

  bool InUse() const { return InUse_; }
  void SetInUse(bool v) { InUse_ = v; }
  bool CreatedInActiveX() const { return CreatedInActiveX_; }
  void SetCreatedInActiveX(bool v) { CreatedInActiveX_ = v; }
  bool Firmware7360() const { return Firmware7360_; }
  void SetFirmware7360(bool v) { Firmware7360_ = v; }
  int16_t MainChannelIndex() const { return MainChannelIndex_; }
  void SetMainChannelIndex(int16_t v) { MainChannelIndex_ = v; }
  int16_t AuxVChannelIndex() const { return AuxVChannelIndex_; }
  void SetAuxVChannelIndex(int16_t v) { AuxVChannelIndex_ = v; }
  int16_t AuxTChannelIndex() const { return AuxTChannelIndex_; }
  void SetAuxTChannelIndex(int16_t v) { AuxTChannelIndex_ = v; }
  int16_t NumberOfChannelsWithSchedules() const { return NumberOfChannelsWithSchedules_; }
  void SetNumberOfChannelsWithSchedules(int16_t v) { NumberOfChannelsWithSchedules_ = v; }

  // The record and its 32 channel records at the current position (BinFile
  // or BinReader / BinWriter). False for an unsupported record version
  // (48 bytes read, "Unsupported Unit Class Version!" traced), at the first
  // channel record that fails, and on a file error (RecordError()).
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);
  // Becomes a copy of the source unit, channel by channel (the schedules
  // of named channels included); leaves both units' cursors at 7, 15, 7.
  void Copy(UnitClass& ClassToCopy);
  // Main channels whose Status is not 0.
  int16_t GetNumberOfActiveChannels();

 private:
  template <class R> bool LoadChannels(R& r);

  int16_t OptionCard_ = 0;
  // The channels live in the unit itself: a document holds twelve units,
  // and reading one then makes no channel object of its own.
  std::array<MainChannelClass, kMainChannels> main_;
  std::array<AuxTChannelClass, kAuxTChannels> auxT_;
  std::array<AuxVChannelClass, kAuxVChannels> auxV_;
  bool InUse_ = false;
  bool CreatedInActiveX_ = false;
  bool Firmware7360_ = false;
  int16_t MainChannelIndex_ = 0;
  int16_t AuxVChannelIndex_ = 0;
  int16_t AuxTChannelIndex_ = 0;
  int16_t NumberOfChannelsWithSchedules_ = 0;
};
