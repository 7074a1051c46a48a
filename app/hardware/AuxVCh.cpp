/*
 * Reads and writes one voltage input as two 16-bit values, the raw flag and then the linked main
 * channel, 2 + 2 = 4 bytes. Load and Save must agree on this order.
 */
#include "AuxVCh.h"

#include "HardwareRecord.h"

template <class R>
bool AuxVChannelClass::Load(R& r) {
  return hardware::Trapped([&] {
    configured_ = r.ReadI16();
    usedWithMainChannel_ = r.ReadI16();
    return true;
  });
}

template <class W>
bool AuxVChannelClass::Save(W& w) const {
  return hardware::Trapped([&] {
    // Writes the raw value, not Configured(), so a flag read as 1 goes back as 1, not -1.
    w.WriteI16(configured_);
    w.WriteI16(usedWithMainChannel_);
    return true;
  });
}

template bool AuxVChannelClass::Load(binio::BinFile&);
template bool AuxVChannelClass::Load(binio::BinReader&);
template bool AuxVChannelClass::Save(binio::BinFile&) const;
template bool AuxVChannelClass::Save(binio::BinWriter&) const;
template bool AuxVChannelClass::Save(schedule::ImageWriter&) const;
