#pragma once
// One power booster: the amplifier that drives one main channel of one
// unit (saved; version "1" record of 646 bytes, legacy version "0" of 266
// bytes read) and whether a running experiment has booked it. Its model is
// the code of the power-booster table, 0 to 8.
#include <cstdint>
#include <string>

#include "hardware/HardwareRecord.h"

class PowerBoosterClass : public hardware::PlacedItemRecord {
 public:
  static constexpr size_t kRecordSize = 646;
  static constexpr size_t kLegacyRecordSize = 266;

  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);
  // Takes the saved fields; InUse stays this booster's own.
  void Copy(const PowerBoosterClass& ClassToCopy);
  std::string FullName() const;
};
