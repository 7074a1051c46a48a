/*
 * Translates the instrument ids of the command path into slots of the hardware list. Ids from 100
 * up are analysers and lower ones are units, and both kinds keep their own mark for being created
 * in the engine.
 */
#include "HardwareRegistry.h"

#include "hardware/System.h"
#include "platform/ErrorReport.h"

namespace {
// The same border separates analysers from units in the event handlers. Id 103 is analyser slot 3,
// while id 3 is unit slot 3.
constexpr int16_t kFirstAnalyserId = 100;
}

bool HardwareRegistry::CreatedInActiveX(int16_t id) {
  return id >= kFirstAnalyserId ? system_.FraAt(id - kFirstAnalyserId).CreatedInActiveX()
                                : system_.UnitAt(id).CreatedInActiveX();
}

void HardwareRegistry::SetCreatedInActiveX(int16_t id, bool created) {
  if (id >= kFirstAnalyserId) system_.FraAt(id - kFirstAnalyserId).SetCreatedInActiveX(created);
  else system_.UnitAt(id).SetCreatedInActiveX(created);
}

InstrumentAddress HardwareRegistry::Address(int16_t id) {
  const bool gpib = system_.CommsMode() == 1;
  InstrumentAddress a;
  if (id >= kFirstAnalyserId) {
    FraClass& f = system_.FraAt(id - kFirstAnalyserId);
    a.board = gpib ? f.CardNumber() : 4;
    a.address = gpib ? f.GpibAddress() : f.IpAddress();
    a.type = gpib ? INSTRUMENT_TYPE_GENERIC : INSTRUMENT_TYPE_3315;
    // The cast keeps the port within 0 to 65535: a value held as -15536 is passed as 50000. On
    // GPIB the port keeps its default.
    if (!gpib) a.port = static_cast<uint16_t>(f.PortNumber());
  } else {
    UnitClass& u = system_.UnitAt(id);
    a.board = gpib ? u.CardNumber() : 4;
    a.address = gpib ? u.GpibAddress() : u.IpAddress();
    a.type = INSTRUMENT_TYPE_7350;
    if (!gpib) a.port = static_cast<uint16_t>(u.PortNumber());
  }
  return a;
}

void HardwareRegistry::ForgetAllCreated() {
  for (int i = 0; i < SystemClass::kUnitSlots; ++i) system_.UnitAt(i).SetCreatedInActiveX(false);
  for (int i = 0; i < SystemClass::kFraSlots; ++i) system_.FraAt(i).SetCreatedInActiveX(false);
}

void HardwareRegistry::ReleaseAllBookings() { system_.ReleaseAll(false); }
