#pragma once
// One temperature or climate chamber controller: its driver family, serial
// port and slave address, and the main channel whose tests it serves
// (saved; version "1" record of 652 bytes, legacy version "0" of 268 bytes
// read), and whether a run or a temperature sweep holds it. Its model is a
// code of the chamber model table (hardware/ChamberModels.h).
#include <cstdint>
#include <string>

#include "hardware/HardwareRecord.h"

class TemperatureControllerClass : public hardware::PlacedItemRecord {
 public:
  static constexpr size_t kRecordSize = 652;
  static constexpr size_t kLegacyRecordSize = 268;

  // Slave address on the serial line.
  int32_t Address() const { return Address_; }
  void SetAddress(int32_t v) { Address_ = v; }
  // -1 to -100: RS-232 on COM -code; below -100: RS-485 on COM -(code + 100).
  int16_t CardNumber() const { return CardNumber_; }
  void SetCardNumber(int16_t v) { CardNumber_ = v; }
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w);
  // Takes every field, InUse included.
  void Copy(const TemperatureControllerClass& ClassToCopy);
  std::string FullName() const;

 private:
  int16_t CardNumber_ = 0;
  int32_t Address_ = 0;
};
