/*
 * Reads and writes one temperature input as three 16-bit values, 6 bytes in all. The record has no
 * tags or version of its own, so Load and Save must keep the same field order.
 */
#include "AuxTCh.h"

#include "HardwareRecord.h"

template <class R>
bool AuxTChannelClass::Load(R& r) {
  return hardware::Trapped([&] {
    configured_ = r.ReadI16();
    usedWithMainChannel_ = r.ReadI16();
    thermocouple_ = r.ReadI16();
    return true;
  });
}

template <class W>
bool AuxTChannelClass::Save(W& w) const {
  return hardware::Trapped([&] {
    w.WriteI16(configured_);
    w.WriteI16(usedWithMainChannel_);
    w.WriteI16(thermocouple_);
    return true;
  });
}

// The template bodies are visible only here, so each stream type used elsewhere needs its line
// below.
template bool AuxTChannelClass::Load(binio::BinFile&);
template bool AuxTChannelClass::Load(binio::BinReader&);
template bool AuxTChannelClass::Save(binio::BinFile&) const;
template bool AuxTChannelClass::Save(binio::BinWriter&) const;
template bool AuxTChannelClass::Save(schedule::ImageWriter&) const;
