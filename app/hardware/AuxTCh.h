#pragma once
// One auxiliary temperature input of a unit: its thermocouple type and the
// two fields the record carries along. Temperature input i (1-8) always
// belongs to main channel i of the same unit.
#include <cstdint>

#include "platform/binio.h"

class AuxTChannelClass {
 public:
  static constexpr size_t kRecordSize = 6;

  void Copy(const AuxTChannelClass& ClassToCopy) { *this = ClassToCopy; }
  // One 6-byte record at the current position; False on a file error.
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w) const;

  // 0 not used, 1 E, 2 J, 3 K, 4 T, 5 N, 6 R (the codes reach the unit unchanged).
  int16_t Thermocouple() const { return thermocouple_; }
  void SetThermocouple(int16_t v) { thermocouple_ = v; }
  int16_t UsedWithMainChannel() const { return usedWithMainChannel_; }
  void SetUsedWithMainChannel(int16_t v) { usedWithMainChannel_ = v; }
  // The record's 16-bit flag, kept as read so that any value survives.
  bool Configured() const { return configured_ != 0; }
  void SetConfigured(bool v) { configured_ = v ? -1 : 0; }
  int16_t ConfiguredRaw() const { return configured_; }

 private:
  int16_t configured_ = 0;
  int16_t usedWithMainChannel_ = 0;
  int16_t thermocouple_ = 0;
};
