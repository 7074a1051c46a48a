#pragma once
// The graph file's records are one field list walked by a reading and a
// writing archive, so that reading and writing cannot drift apart.
#include <array>
#include <cstdint>

#include "hardware/HardwareRecord.h"
#include "shared/Diagnostics.h"
#include "platform/CurrentUi.h"

namespace graphfile {

template <class R>
struct ReadArchive {
  R& r;
  bool showProgress = true;
  void Flag(bool& b) { b = r.ReadBool(); }
  void I16(int16_t& v) { v = r.ReadI16(); }
  void I32(int32_t& v) { v = r.ReadI32(); }
  void F64(double& v) { v = r.ReadF64(); }
  template <size_t W>
  void Text(hardware::FixedText<W>& t) { t.Read(r); }
  template <size_t N>
  void Raw(std::array<uint8_t, N>& b) { r.Read(b.data(), N); }
  void Progress(float percent) {
    if (showProgress) SetProgressMeter(platform::ui(), percent);
  }
};

template <class W>
struct WriteArchive {
  W& w;
  bool showProgress = true;
  void Flag(bool& b) { w.WriteBool(b); }
  void I16(int16_t& v) { w.WriteI16(v); }
  void I32(int32_t& v) { w.WriteI32(v); }
  void F64(double& v) { w.WriteF64(v); }
  template <size_t N>
  void Text(hardware::FixedText<N>& t) { t.Write(w); }
  template <size_t N>
  void Raw(std::array<uint8_t, N>& b) { w.WriteBytes(b.data(), N); }
  void Progress(float percent) {
    if (showProgress) SetProgressMeter(platform::ui(), percent);
  }
};

}  // namespace graphfile
