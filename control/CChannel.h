#pragma once
// What an instrument needs of its measurement channels. Concrete channels
// (the unit's main channels, the analyser's impedance channel) derive from
// this and add their readings decoding; the instrument owns them, lends
// them to one experiment at a time and collects their newest readings for
// the control's readings timer.
#include <cstdint>

#include "control/GalvoraTypes.h"
#include "control/Variant.h"

namespace gctl {

class CInstrument;
class CExperiment;

// One entry handed out by GetRealtimeData: a value and its reading key
// (instrument type << 24 | instrument id << 16 | channel << 8 | reading index).
struct Reading {
  double value = 0;
  uint32_t key = 0;
};

inline constexpr uint32_t kReadingsPerTick = 64;  // collection buffer of the readings timer

class CChannel {
 public:
  virtual ~CChannel() = default;

  // Called by the instrument right after construction.
  virtual void SetInstrument(CInstrument* instrument) = 0;
  // Channel index on the instrument; renews the reading key with the
  // instrument's type and id (also after the instrument gets its id).
  virtual HRESULT SetNumber(int32_t number) = 0;
  // Takes the channel for an experiment; fails when another holds it.
  virtual HRESULT Request(CExperiment* experiment) = 0;
  virtual HRESULT Release() = 0;
  virtual bool InUse() const = 0;
  virtual HRESULT SetAttribute(int32_t attributeID, const Variant& value) = 0;
  virtual HRESULT GetAttribute(int32_t attributeID, Variant* value) = 0;
  // Copies the newest complete reading set into entries, lowering `available`
  // by the number written; fails (negative) when `available` is below the
  // channel's reading count, which ends the collection for this tick.
  virtual HRESULT GetRealtimeData(Reading* entries, uint32_t& available) = 0;
};

}  // namespace gctl
