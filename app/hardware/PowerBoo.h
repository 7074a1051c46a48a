#pragma once
// One power booster: the amplifier that drives one main channel of one
// unit (saved; version "1" record of 646 bytes, legacy version "0" of 266
// bytes read) and whether a running experiment has booked it.
#include <cstdint>
#include <string>

#include "hardware/HardwareRecord.h"

class PowerBoosterClass : public hardware::ItemRecord {
 public:
  static constexpr size_t kRecordSize = 646;
  static constexpr size_t kLegacyRecordSize = 266;

  // Main channel 0-7 of the unit it drives (0-based).
  int16_t AssignedToMainChannel() const { return AssignedToMainChannel_; }
  void SetAssignedToMainChannel(int16_t v) { AssignedToMainChannel_ = v; }
  // Unit slot 0-11; 1000 unused equipment store.
  int16_t AssignedToUnit() const { return AssignedToUnit_; }
  void SetAssignedToUnit(int16_t v) { AssignedToUnit_ = v; }
  // Model code of the power-booster table, 0 to 8.
  int16_t Model() const { return Model_; }
  void SetModel(int16_t v) { Model_ = v; }
  bool InUse() const { return InUse_; }
  void SetInUse(bool v) { InUse_ = v; }

  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);
  // Takes the saved fields; InUse stays this booster's own.
  void Copy(const PowerBoosterClass& ClassToCopy);
  std::string FullName() const;

 private:
  int16_t Model_ = 0;
  int16_t AssignedToUnit_ = 0;
  int16_t AssignedToMainChannel_ = 0;
  bool InUse_ = false;
};
