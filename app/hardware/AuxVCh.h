#pragma once
// One auxiliary voltage input of a unit and the main channel (1-8, 0 none)
// it is reported with.
#include <cstdint>

#include "platform/binio.h"

class AuxVChannelClass {
 public:
  static constexpr size_t kRecordSize = 4;

  bool Configured() const { return configured_ != 0; }
  void SetConfigured(bool v) { configured_ = v ? -1 : 0; }
  int16_t ConfiguredRaw() const { return configured_; }
  void Copy(const AuxVChannelClass& ClassToCopy) { *this = ClassToCopy; }
  // One 4-byte record at the current position; False on a file error.
  template <class R> bool Load(R& r);
  template <class W> bool Save(W& w) const;
  // Main channel index + 1 of the same unit; 0 = not linked.
  int16_t UsedWithMainChannel() const { return usedWithMainChannel_; }
  void SetUsedWithMainChannel(int16_t v) { usedWithMainChannel_ = v; }

 private:
  int16_t configured_ = 0;
  int16_t usedWithMainChannel_ = 0;
};
