/*
 * Reads and writes an exit condition's fields in one fixed order, which Load and Save must share.
 */
#include "schedule/ExitStep.h"

#include "schedule/ScheduleImage.h"

template <class R>
bool ExitStepClass::Load(R& r) {
  Enabled = r.ReadBool();
  // A stored 9 becomes 5, and Save then writes 5.
  Quantity = MapLegacyExitQuantity(r.ReadI16());
  Condition = r.ReadI16();
  Value = r.ReadF32();
  return true;
}

template <class W>
bool ExitStepClass::Save(W& w) const {
  w.WriteBool(Enabled);
  w.WriteI16(Quantity);
  w.WriteI16(Condition);
  w.WriteF32(Value);
  return true;
}

// The template bodies are in this source file, so each reader or writer type needs its line here
// to link.
template bool ExitStepClass::Load(binio::BinFile&);
template bool ExitStepClass::Load(binio::BinReader&);
template bool ExitStepClass::Load(schedule::ImageReader&);
template bool ExitStepClass::Load(schedule::BlockReader&);
template bool ExitStepClass::Save(binio::BinFile&) const;
template bool ExitStepClass::Save(binio::BinWriter&) const;
template bool ExitStepClass::Save(schedule::ImageWriter&) const;
